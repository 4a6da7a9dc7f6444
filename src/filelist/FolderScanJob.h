#pragma once

#include "filelist/FolderScan.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs one folder scan on a thread of its own and hands its files to the user-interface thread in
// batches, in file-list order. Created, started and destroyed on the user-interface thread; the
// handlers are called there.
class FolderScanJob : public QObject {
public:
    using BatchHandler = std::function<void(std::vector<std::string>&&)>;
    using DoneHandler = std::function<void(std::vector<gs::FolderFailure>&&)>;

    FolderScanJob(std::string folder, std::shared_ptr<const gs::ScanSelection> selection,
                  gs::FolderScanBatching batching = {}, QObject* parent = nullptr);
    ~FolderScanJob() override; // stops the scan and waits for its thread; undelivered files are dropped

    void start(BatchHandler onBatch, DoneHandler onDone);
    void stop() { m_stop = true; }

private:
    void finish(std::vector<gs::FolderFailure>&& failures);

    std::string m_folder;
    std::shared_ptr<const gs::ScanSelection> m_selection;
    gs::FolderScanBatching m_batching;
    BatchHandler m_onBatch;
    DoneHandler m_onDone;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
