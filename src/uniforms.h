#ifndef GLSLPAD_UNIFORMS_H
#define GLSLPAD_UNIFORMS_H

// The uniforms of the linked program that the user may set, and the "Uniforms" dock that shows
// them. The table lists the program's active uniforms after each link (once the dock has been
// shown: until then nobody can have set one) and sets the user's values every frame; the dock's
// widgets are made the first time it shows, so that a window that never shows it pays for none.

#include "renderer.h"
#include "uniformsource.h"

#include <QByteArray>
#include <QDockWidget>
#include <QObject>
#include <QString>
#include <QVector>

class GLWidget;
class UniformsPanel;

class UniformTable : public QObject
{
    Q_OBJECT

public:
    // How a row edits its uniform: Fixed is listed as not adjustable here, More sums up the
    // elements of an array past the first ones.
    enum class Kind { Float, Int, Bool, Fixed, More };
    struct Value {
        float f[4] = {};
        int i[4] = {};
        bool operator==(const Value& other) const;
        bool operator!=(const Value& other) const { return !(*this == other); }
    };
    struct Entry {
        QString name;       // as the driver reports it; an array's element as name[i]
        unsigned type = 0;  // the driver's type
        Kind kind = Kind::Fixed;
        int components = 1;
        int location = -1;
        UniformHint hint;
        Value first;        // what the linked program held
        Value value;        // what it is given
        bool userSet = false;  // the user chose the value: it holds across rebuilds
        bool applied = false;  // set every frame (the program no longer holds its first value)
        int more = 0;          // Kind::More: the elements left out
    };

    // Rows for at most this many elements of an array.
    static constexpr int maxArrayRows = 16;

    explicit UniformTable(QObject* parent = nullptr);

    // A build linked: the program drawn from now on and where its texts came from. The
    // program's context is current.
    void programLinked(unsigned program, const StageSource& vertex, const StageSource& fragment);
    // Lists the program linked last and every one after it. The program's context is current.
    void startListing();
    bool isListing() const { return listing; }
    // A pair was chosen: the values go back to the program's own.
    void forgetValues();

    const QVector<Entry>& entries() const { return rows; }
    void setValue(int index, const Value& value);
    void reset(int index);
    // Sets the values that are not the program's own. The program is bound.
    void apply() const;

    // The values of a type that the table can set, and how; Fixed for the others.
    static Kind kindOf(unsigned type, int* components);

signals:
    // The entries were listed again, after a link.
    void listed();
    // Values changed other than through setValue (forgotten).
    void valuesChanged();

private:
    void list();
    void keepUserValues(const QVector<Entry>& before);
    void collectApplied();

    unsigned program = 0;
    StageSource vertexSource;
    StageSource fragmentSource;
    bool listing = false;
    QVector<Entry> rows;
    QVector<int> appliedRows;
};

// The dock "Uniforms". Its panel is made when it first shows.
class UniformsDock : public QDockWidget
{
    Q_OBJECT

public:
    UniformsDock(GLWidget* viewport, QWidget* parent);

    // Null until the dock has shown once.
    UniformsPanel* panel() const { return content; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    GLWidget* viewport;
    UniformsPanel* content = nullptr;
};

#endif
