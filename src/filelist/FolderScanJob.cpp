#include "filelist/FolderScanJob.h"

#include "common/ErrorReport.h"
#include "filelist/FolderScan.h"

#include <memory>

namespace {

// Called on the scanning thread: posts every batch to the job's own thread.
class PostingSink : public gs::FolderScanSink {
public:
    PostingSink(QObject* context, FolderScanJob::BatchHandler& onBatch) : m_context(context), m_onBatch(onBatch) {}

    void filesFound(std::vector<std::string>&& batch) override {
        auto files = std::make_shared<std::vector<std::string>>(std::move(batch));
        QMetaObject::invokeMethod(
            m_context, [handler = &m_onBatch, files] { (*handler)(std::move(*files)); }, Qt::QueuedConnection);
    }
    void folderFailed(const gs::FolderFailure& failure) override { failures.push_back(failure); }

    std::vector<gs::FolderFailure> failures;

private:
    QObject* m_context;
    FolderScanJob::BatchHandler& m_onBatch;
};

} // namespace

FolderScanJob::FolderScanJob(std::string folder, std::shared_ptr<const gs::ScanSelection> selection,
                             gs::FolderScanBatching batching, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_selection(std::move(selection)), m_batching(batching) {}

FolderScanJob::~FolderScanJob() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void FolderScanJob::start(BatchHandler onBatch, DoneHandler onDone) {
    m_onBatch = std::move(onBatch);
    m_onDone = std::move(onDone);
    m_thread = std::thread([this] {
        PostingSink sink(this, m_onBatch);
        try {
            gs::FolderScan scan(m_folder, m_selection);
            scan.setBatching(m_batching);
            scan.run(sink, &m_stop);
        } catch (...) {
            // Memory running out, say: the scan ends, the files posted so far stay, and the folder is
            // named among those that could not be read, with the cause.
            sink.failures.push_back({m_folder, gs::FileError{0, gs::describeException(std::current_exception())}});
        }
        // Posted after the last batch, so it arrives after it.
        auto failures = std::make_shared<std::vector<gs::FolderFailure>>(std::move(sink.failures));
        QMetaObject::invokeMethod(
            this, [this, failures] { finish(std::move(*failures)); }, Qt::QueuedConnection);
    });
}

void FolderScanJob::finish(std::vector<gs::FolderFailure>&& failures) {
    if (m_thread.joinable())
        m_thread.join(); // it has nothing left to do but return
    if (m_onDone)
        m_onDone(std::move(failures));
}
