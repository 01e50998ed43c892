// Names of the machine-wide objects (the preferences block and its semaphores, the
// GPU-initialisation semaphore). The product's names stand unchanged unless its settings
// live in a folder of their own ("Ts5PR_QX_PATH" naming an existing folder) or the
// override "BRELKA_IPC_SUFFIX" is set (test runs): then every name gains a suffix made from
// them, so that processes with other settings, such as test runs or a second build, never
// meet the product's objects or each other's, while processes sharing one settings folder
// still share the objects.
#pragma once

#include <QString>

namespace brelka {

inline constexpr char kCrossProcessSuffixVariable[] = "BRELKA_IPC_SUFFIX";

QString crossProcessName(const char* name);

}  // namespace brelka
