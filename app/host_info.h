// What the application knows about the host it runs in. This build answers fixed defaults:
// an ordinary editing host (kind 3) without a name and without render nodes.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brelka {

class BaseOptions;

// A render node of the host: its name and its own preferences record.
struct RenderNodeInfo {
    QString name;
    std::shared_ptr<BaseOptions> options;
};

class ZkHostInfo {
public:
    virtual ~ZkHostInfo() = default;

    virtual int hostVersion() const { return 0; }
    virtual int hostBuild() const { return 0; }
    // 2 would be a render-only host, which never stores the general preferences.
    virtual int hostKind() const { return 3; }
    virtual QString hostInstanceName() const { return QString(); }
    virtual QStringList renderNodes() const { return QStringList(); }
    // The render nodes with their preferences, in the order of renderNodes().
    virtual std::vector<RenderNodeInfo> renderNodeRecords() const { return {}; }
};

// The process-wide host information object.
ZkHostInfo& hostInfo();
// Installs another object (null puts the built-in one back); answers the previous one.
std::unique_ptr<ZkHostInfo> setHostInfo(std::unique_ptr<ZkHostInfo> info);

}  // namespace brelka
