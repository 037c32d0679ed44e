#ifndef GLSLPAD_MODELCHOICE_H
#define GLSLPAD_MODELCHOICE_H

#include "model.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class GLWidget;
class ModelLoader;
class QComboBox;

// The object the viewport draws, by the name the "Object:" box and the C key use: one of the
// three built in, or a file of models/. A model is loaded on the loader's thread while the old
// object is still drawn, and its buffers are kept while it is the current item or one of the two
// models used last, so that coming back to it is instant.
class ObjectChoice : public QObject
{
    Q_OBJECT

public:
    // Fills the box with the objects, the models of `models` after the three built in.
    ObjectChoice(GLWidget* viewport, QComboBox* box, const QStringList& models, QObject* parent);
    ~ObjectChoice() override;

    // "cube", "sphere" and "teapot", in the order C steps through them.
    static const QStringList builtInObjects;

    // The models the box lists, as the folder holds them now; the current one stays listed.
    void setModels(const QStringList& found);
    // Starts drawing the named object; false, with nothing changed, when there is none.
    bool choose(const QString& name);
    // The next item after the current one, as C goes, then the first again.
    void cycle();
    // The item chosen last: the one drawn, or the one loading.
    QString current() const;
    // The item drawn.
    QString drawn() const;
    bool isLoading() const;

signals:
    // The viewport has begun to draw another item.
    void drawnChanged(const QString& name);

private:
    void loaded(const QString& name, const ModelLoad& result);
    void progressed(const QString& name, int percent);
    void loadFailed(const QString& line);
    void drawModel(const QString& name, const std::shared_ptr<ModelBuffers>& buffers);
    std::shared_ptr<ModelBuffers> keptBuffers(const QString& name) const;
    void keep(const QString& name, const std::shared_ptr<ModelBuffers>& buffers);
    void showInBox(const QString& name);
    void fillBox();

    GLWidget* viewport;
    QComboBox* box;
    ModelLoader* loader;
    QStringList models;
    QString drawnModel;  // the model drawn when the viewport draws a model
    QString loadingName; // the model loading, or empty
    QElapsedTimer loadClock;

    struct Kept {
        QString name;
        std::shared_ptr<ModelBuffers> buffers;
    };
    // The current model and the two used before it, the most recent first.
    QList<Kept> kept;
    static constexpr int keptModels = 3;
};

// Takes "--object NAME" out of the command line (argc and argv as left by QApplication); NAME,
// or a null string when the option is not there. `nameMissing` tells an option without a NAME.
QString takeObjectArgument(int& argc, char** argv, bool* nameMissing);

// The line for a name that is no object: "glslpad: no object NAME (...)".
QString unknownObjectLine(const QString& name);

#endif
