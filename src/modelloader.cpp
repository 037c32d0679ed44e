#include "modelloader.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {
struct Request {
    quint64 generation;
    QString name;
};
} // namespace

// What the GUI thread and the loading thread share. The thread holds it as long as it runs, so
// that it outlives the loader.
struct ModelLoader::Shared {
    std::mutex mutex;
    std::condition_variable requested;
    std::optional<Request> pending;
    // The generation of the load the loader still wants; any other is dropped, and stopped early.
    std::atomic<quint64> wanted {0};
    ModelLoader* receiver = nullptr; // null once the loader is gone
    bool started = false;

    // Runs `call` on the loader's thread, unless the loader is gone.
    template<typename Call>
    void post(Call call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, [receiver = receiver, call] { call(receiver); },
                                      Qt::QueuedConnection);
    }

    void run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            requested.wait(lock, [this] { return !receiver || pending; });
            if (!receiver)
                return;
            const Request request = *pending;
            pending.reset();
            lock.unlock();
            loadOne(request);
        }
    }

    void loadOne(const Request& request)
    {
        const quint64 generation = request.generation;
        int lastPercent = -1;
        const ModelFiles::Progress progress = [&](float share) {
            if (wanted.load() != generation)
                return false;
            const int percent = int(share * 100.0f);
            if (percent != lastPercent) {
                lastPercent = percent;
                const QString name = request.name;
                post([=](ModelLoader* loader) { loader->deliverProgress(generation, name, percent); });
            }
            return true;
        };
        const ModelLoad result = ModelFiles::load(ModelFiles::path(request.name), progress);
        if (wanted.load() != generation)
            return;
        const QString name = request.name;
        post([=](ModelLoader* loader) { loader->deliver(generation, name, result); });
    }
};

ModelLoader::ModelLoader(QObject* parent) : QObject(parent), shared(std::make_shared<Shared>())
{
    shared->receiver = this;
}

ModelLoader::~ModelLoader()
{
    cancel();
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->receiver = nullptr;
    }
    shared->requested.notify_all();
}

void ModelLoader::load(const QString& name)
{
    wanted += 1;
    loading = true;
    shared->wanted = wanted;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->pending = Request{wanted, name};
        if (!shared->started) {
            // The thread starts with the first model, so that a session without one has none.
            shared->started = true;
            std::thread([state = shared] { state->run(); }).detach();
        }
    }
    shared->requested.notify_all();
}

void ModelLoader::cancel()
{
    wanted += 1;
    loading = false;
    shared->wanted = wanted;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->pending.reset();
}

void ModelLoader::deliverProgress(quint64 generation, const QString& name, int percent)
{
    if (generation == wanted)
        emit progressed(name, percent);
}

void ModelLoader::deliver(quint64 generation, const QString& name, const ModelLoad& result)
{
    if (generation != wanted)
        return;
    loading = false;
    emit finished(name, result);
}
