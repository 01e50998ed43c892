/*
 * Builds the exception that carries a title and two identifiers beside its message, and throws it
 * once the failure has been reported.
 */
#include "engine/runtime/engine_error.h"

#include "engine/runtime/fatal_error.h"

namespace brelka {

EngineError::EngineError(std::string title, const std::string& message, uint64_t id1,
                         uint64_t id2)
    : std::runtime_error(message), title_(std::move(title)), id1_(id1), id2_(id2) {}

void reportAndThrow(const char* title, const char* message, const char* function, int64_t line,
                    uint64_t id1, uint64_t id2) {
    reportFatal(title, message, function, line, id1, id2);
    const char* t = title != nullptr ? title : "";
    // The same fallback as in reportFatal: an empty message leaves what() with the title.
    const char* m = message != nullptr && *message != '\0' ? message : t;
    throw EngineError(t, m, id1, id2);
}

}  // namespace brelka
