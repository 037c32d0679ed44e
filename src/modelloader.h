#ifndef GLSLPAD_MODELLOADER_H
#define GLSLPAD_MODELLOADER_H

#include "model.h"

#include <QObject>
#include <QString>

#include <memory>

// Loads model files on a thread of its own, one at a time, so that the window keeps drawing and
// answering while a big file is read. A new request takes the place of one that waits and stops
// the one that runs; the result of a load that is no longer wanted is dropped. Destroying the
// loader never waits for the load in progress: the thread finishes it alone and drops it.
class ModelLoader : public QObject
{
    Q_OBJECT

public:
    explicit ModelLoader(QObject* parent = nullptr);
    ~ModelLoader() override;

    // Loads models/NAME; `finished` follows unless another load or cancel() comes first.
    void load(const QString& name);
    void cancel();
    bool isLoading() const { return loading; }

signals:
    // Assimp's progress of the current load, from 0 to 100.
    void progressed(const QString& name, int percent);
    void finished(const QString& name, const ModelLoad& result);

private:
    struct Shared;
    void deliver(quint64 generation, const QString& name, const ModelLoad& result);
    void deliverProgress(quint64 generation, const QString& name, int percent);

    std::shared_ptr<Shared> shared;
    quint64 wanted = 0;
    bool loading = false;
};

#endif
