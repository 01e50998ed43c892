// What the application knows about the host it runs in. This build answers fixed defaults:
// an ordinary editing host (kind 3) without a name and without render nodes.
#pragma once

#include <QString>
#include <QStringList>

namespace brelka {

class ZkHostInfo {
public:
    virtual ~ZkHostInfo() = default;

    virtual int hostVersion() const { return 0; }
    virtual int hostBuild() const { return 0; }
    // 2 would be a render-only host, which never stores the general preferences.
    virtual int hostKind() const { return 3; }
    virtual QString hostInstanceName() const { return QString(); }
    virtual QStringList renderNodes() const { return QStringList(); }
};

// The process-wide host information object.
ZkHostInfo& hostInfo();

}  // namespace brelka
