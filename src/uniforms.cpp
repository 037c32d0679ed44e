#include "uniforms.h"

#include "assets.h"
#include "glwidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

// --- The table ---------------------------------------------------------------------------------

bool UniformTable::Value::operator==(const Value& other) const
{
    return std::memcmp(f, other.f, sizeof f) == 0 && std::memcmp(i, other.i, sizeof i) == 0;
}

UniformTable::UniformTable(QObject* parent)
    : QObject(parent)
{
}

UniformTable::Kind UniformTable::kindOf(unsigned type, int* components)
{
    struct Known {
        GLenum type;
        Kind kind;
        int components;
    };
    static const Known known[] = {
        {GL_FLOAT, Kind::Float, 1},    {GL_FLOAT_VEC2, Kind::Float, 2}, {GL_FLOAT_VEC3, Kind::Float, 3},
        {GL_FLOAT_VEC4, Kind::Float, 4}, {GL_INT, Kind::Int, 1},        {GL_INT_VEC2, Kind::Int, 2},
        {GL_INT_VEC3, Kind::Int, 3},   {GL_INT_VEC4, Kind::Int, 4},     {GL_BOOL, Kind::Bool, 1},
        {GL_BOOL_VEC2, Kind::Bool, 2}, {GL_BOOL_VEC3, Kind::Bool, 3},   {GL_BOOL_VEC4, Kind::Bool, 4},
    };
    for (const Known& k : known) {
        if (k.type == type) {
            *components = k.components;
            return k.kind;
        }
    }
    *components = 1;
    return Kind::Fixed;
}

void UniformTable::programLinked(unsigned linked, const StageSource& vertex, const StageSource& fragment)
{
    program = linked;
    vertexSource = vertex;
    fragmentSource = fragment;
    if (listing)
        list();
}

void UniformTable::startListing()
{
    if (listing)
        return;
    listing = true;
    list();
}

namespace {
// The text a stage was built from. A file is read again: only its declarations' places and
// comments are wanted, and a file that changed since is built again soon.
QByteArray textOf(const StageSource& source)
{
    return source.fromText ? source.text : Catalogue::readShaderFile(source.path).bytes;
}

// The uniforms the viewport sets itself.
bool isSystemUniform(const QString& name)
{
    return name == QLatin1String("Time") || name == QLatin1String("TexCube") || name == QLatin1String("Tex2D")
        || name.startsWith(QLatin1String("gl_"));
}

void readFirstValue(GLuint program, UniformTable::Entry& entry)
{
    if (entry.location < 0)
        return;
    if (entry.kind == UniformTable::Kind::Float)
        glGetUniformfv(program, entry.location, entry.first.f);
    else if (entry.kind == UniformTable::Kind::Int || entry.kind == UniformTable::Kind::Bool)
        glGetUniformiv(program, entry.location, entry.first.i);
    entry.value = entry.first;
}

// One active uniform of the program as the driver reports it: an array's name ends in "[0]".
struct Active {
    QString name;
    GLenum type;
    GLint size;
    int order;
    int index;
};

QVector<Active> activeUniforms(GLuint program, const UniformSource& source)
{
    GLint count = 0;
    GLint longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    QByteArray buffer(std::max(longest, 1), '\0');
    QVector<Active> found;
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(index), GLsizei(buffer.size()), &length, &size, &type, buffer.data());
        // Whatever bytes the name holds, it is shown as it is.
        const QString name = QString::fromLatin1(buffer.constData(), std::max(length, 0));
        if (name.isEmpty() || isSystemUniform(name))
            continue;
        const int order = source.orderOf(name);
        found.push_back({name, type, size, order < 0 ? INT_MAX : order, index});
    }
    // In the order of their declarations; what no text declares comes last, as the driver lists it.
    std::stable_sort(found.begin(), found.end(), [](const Active& a, const Active& b) {
        return std::make_pair(a.order, a.index) < std::make_pair(b.order, b.index);
    });
    return found;
}
} // namespace

void UniformTable::list()
{
    const QVector<Entry> before = rows;
    rows.clear();
    if (program != 0) {
        const UniformSource source = UniformSource::read(textOf(vertexSource), textOf(fragmentSource));
        for (const Active& active : activeUniforms(program, source)) {
            const bool array = active.name.endsWith(QLatin1String("[0]"));
            const QString base = array ? active.name.left(active.name.size() - 3) : active.name;
            const int elements = array ? std::min<int>(active.size, maxArrayRows) : 1;
            for (int element = 0; element < elements; ++element) {
                Entry entry;
                entry.name = array ? base + '[' + QString::number(element) + ']' : active.name;
                entry.type = active.type;
                entry.kind = kindOf(active.type, &entry.components);
                entry.hint = source.hintOf(entry.name);
                entry.location = glGetUniformLocation(program, entry.name.toLatin1().constData());
                if (entry.location < 0)
                    entry.kind = Kind::Fixed; // a member of a block of uniforms, say
                readFirstValue(program, entry);
                rows.push_back(entry);
            }
            if (array && active.size > maxArrayRows) {
                Entry more;
                more.name = base;
                more.type = active.type;
                more.kind = Kind::More;
                more.more = active.size - maxArrayRows;
                rows.push_back(more);
            }
        }
    }
    keepUserValues(before);
    emit listed();
}

// A value the user set holds for as long as a uniform of its name and type is listed.
void UniformTable::keepUserValues(const QVector<Entry>& before)
{
    QHash<QString, const Entry*> set;
    for (const Entry& entry : before) {
        if (entry.userSet)
            set.insert(entry.name, &entry);
    }
    for (Entry& entry : rows) {
        const Entry* kept = set.value(entry.name);
        if (kept && kept->type == entry.type && entry.kind != Kind::Fixed && entry.kind != Kind::More) {
            entry.value = kept->value;
            entry.userSet = true;
            entry.applied = true;
        }
    }
    collectApplied();
}

void UniformTable::collectApplied()
{
    appliedRows.clear();
    for (int index = 0; index < rows.size(); ++index) {
        if (rows[index].applied)
            appliedRows.push_back(index);
    }
}

void UniformTable::forgetValues()
{
    for (Entry& entry : rows) {
        entry.userSet = false;
        // The program drawn keeps what it was given until the next link: it is given its own again.
        entry.value = entry.first;
    }
    emit valuesChanged();
}

void UniformTable::setValue(int index, const Value& value)
{
    if (index < 0 || index >= rows.size())
        return;
    Entry& entry = rows[index];
    if (entry.kind == Kind::Fixed || entry.kind == Kind::More)
        return;
    entry.value = value;
    entry.userSet = true;
    if (!entry.applied) {
        entry.applied = true;
        collectApplied();
    }
}

void UniformTable::reset(int index)
{
    if (index < 0 || index >= rows.size())
        return;
    setValue(index, rows[index].first);
    rows[index].userSet = false;
}

void UniformTable::apply() const
{
    for (int index : appliedRows) {
        const Entry& entry = rows[index];
        const GLint at = entry.location;
        if (entry.kind == Kind::Float) {
            switch (entry.components) {
            case 1: glUniform1fv(at, 1, entry.value.f); break;
            case 2: glUniform2fv(at, 1, entry.value.f); break;
            case 3: glUniform3fv(at, 1, entry.value.f); break;
            default: glUniform4fv(at, 1, entry.value.f); break;
            }
        } else {
            switch (entry.components) {
            case 1: glUniform1iv(at, 1, entry.value.i); break;
            case 2: glUniform2iv(at, 1, entry.value.i); break;
            case 3: glUniform3iv(at, 1, entry.value.i); break;
            default: glUniform4iv(at, 1, entry.value.i); break;
            }
        }
    }
}

// --- The panel ---------------------------------------------------------------------------------

namespace {
// The spin boxes of the rows, as made for a sample: no range yet.
struct FloatBox : QDoubleSpinBox {
    static constexpr double everyday = 999.0; // the widths: of an everyday value, of a short one
    static constexpr double shortest = 9.0;
    explicit FloatBox(QWidget* parent = nullptr)
        : QDoubleSpinBox(parent)
    {
        setDecimals(3);
        setSingleStep(0.01);
    }
};

struct IntBox : QSpinBox {
    static constexpr double everyday = 99999.0;
    static constexpr double shortest = 999.0;
    using QSpinBox::QSpinBox;
};

// A spin box that takes every value of its type, as wide as an everyday number (and as a short one
// at the least), not as the largest value, so that a row of four fits the area.
template <typename Box>
class AnyValueBox : public Box
{
public:
    AnyValueBox(QWidget* parent, double lowest, double highest)
        : Box(parent)
    {
        Box::setRange(lowest, highest);
        Box::setKeyboardTracking(false);
    }
    QSize sizeHint() const override { return hints().first; }
    QSize minimumSizeHint() const override { return hints().second; }

private:
    static std::pair<QSize, QSize> hints()
    {
        static const std::pair<QSize, QSize> sizes = [] {
            Box everyday;
            everyday.setRange(-Box::everyday, Box::everyday);
            Box shortest;
            shortest.setRange(-Box::shortest, Box::shortest);
            return std::make_pair(everyday.sizeHint(), shortest.minimumSizeHint());
        }();
        return sizes;
    }
};

using FloatSpinBox = AnyValueBox<FloatBox>;
using IntSpinBox = AnyValueBox<IntBox>;

const int sliderSteps = 1000;

// What a row made for the entry can show: rows of one shape are given one another's entries.
QString shapeOf(const UniformTable::Entry& entry)
{
    return QString("%1/%2/%3/%4/%5/%6/%7")
        .arg(int(entry.kind))
        .arg(entry.components)
        .arg(int(entry.hint.hasRange))
        .arg(entry.hint.low)
        .arg(entry.hint.high)
        .arg(int(entry.hint.colour && entry.kind == UniformTable::Kind::Float && entry.components >= 3))
        .arg(entry.more);
}

QColor colourOf(const UniformTable::Value& value, int components)
{
    const auto channel = [](float v) { return double(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f)); };
    QColor colour;
    colour.setRgbF(channel(value.f[0]), channel(value.f[1]), channel(value.f[2]),
                   components == 4 ? channel(value.f[3]) : 1.0);
    return colour;
}
} // namespace

// One row of the panel: the uniform's name and the editors of its type. Rows are made once and
// given another entry of the same shape when the program is listed again.
class UniformRow : public QWidget
{
public:
    UniformRow(UniformTable* table, GLWidget* viewport, const QIcon& resetIcon, QWidget* parent)
        : QWidget(parent)
        , table(table)
        , viewport(viewport)
        , resetIcon(resetIcon)
    {
    }

    const QString& shape() const { return rowShape; }

    // Builds the editors for the entry's shape; the row shows `index` from then on.
    void build(const UniformTable::Entry& entry)
    {
        rowShape = shapeOf(entry);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(this);
        layout->addWidget(label);
        switch (entry.kind) {
        case UniformTable::Kind::Fixed:
            layout->addWidget(new QLabel(QStringLiteral("not adjustable here"), this), 1);
            return;
        case UniformTable::Kind::More:
            return;
        case UniformTable::Kind::Float:
            buildFloats(entry, layout);
            break;
        case UniformTable::Kind::Int:
            buildInts(entry, layout);
            break;
        case UniformTable::Kind::Bool:
            for (int c = 0; c < entry.components; ++c) {
                auto* box = new QCheckBox(this);
                connect(box, &QCheckBox::toggled, this, [this] { edited(); });
                checks << box;
                layout->addWidget(box);
            }
            layout->addStretch(1);
            break;
        }
        auto* reset = new QToolButton(this);
        reset->setObjectName(QStringLiteral("reset"));
        // An icon, where the style has one, keeps a row of four spin boxes within the area.
        reset->setIcon(resetIcon);
        reset->setText(QStringLiteral("Reset"));
        reset->setToolTip(QStringLiteral("Reset: back to the program's own value"));
        connect(reset, &QToolButton::clicked, this, [this] {
            this->table->reset(index);
            display(this->table->entries().at(index), index);
            this->viewport->updateGL();
        });
        layout->addWidget(reset);
    }

    // Shows the entry's name and value without telling the table.
    void display(const UniformTable::Entry& entry, int at)
    {
        index = at;
        setObjectName(entry.kind == UniformTable::Kind::More ? QString() : entry.name);
        label->setText(entry.kind == UniformTable::Kind::More
                           ? QString::fromUtf8("\u2026 and %1 more").arg(entry.more)
                           : entry.name);
        const QSignalBlocker quiet(this);
        updating = true;
        for (int c = 0; c < floats.size(); ++c)
            floats[c]->setValue(double(entry.value.f[c]));
        for (int c = 0; c < ints.size(); ++c)
            ints[c]->setValue(entry.value.i[c]);
        for (int c = 0; c < checks.size(); ++c)
            checks[c]->setChecked(entry.value.i[c] != 0);
        showOnSlider(entry);
        if (colourButton)
            paintColourButton(colourOf(entry.value, int(floats.size())));
        updating = false;
    }

private:
    void buildFloats(const UniformTable::Entry& entry, QHBoxLayout* layout)
    {
        for (int c = 0; c < entry.components; ++c) {
            auto* box = new FloatSpinBox(this, -double(FLT_MAX), double(FLT_MAX));
            connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { edited(); });
            floats << box;
            layout->addWidget(box);
        }
        if (entry.components == 1) {
            low = entry.hint.hasRange ? entry.hint.low : 0.0;
            high = entry.hint.hasRange ? entry.hint.high : 1.0;
            slider = new QSlider(Qt::Horizontal, this);
            slider->setRange(0, sliderSteps);
            connect(slider, &QSlider::valueChanged, this, [this](int step) {
                if (!updating)
                    floats[0]->setValue(low + (high - low) * step / sliderSteps);
            });
            layout->addWidget(slider, 1);
        } else if (entry.hint.colour && entry.components >= 3) {
            colourButton = new QPushButton(this);
            colourButton->setObjectName(QStringLiteral("colour"));
            colourButton->setToolTip(QStringLiteral("Choose the colour"));
            connect(colourButton, &QPushButton::clicked, this, [this] { chooseColour(); });
            layout->addWidget(colourButton);
        }
    }

    void buildInts(const UniformTable::Entry& entry, QHBoxLayout* layout)
    {
        for (int c = 0; c < entry.components; ++c) {
            auto* box = new IntSpinBox(this, INT_MIN, INT_MAX);
            connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { edited(); });
            ints << box;
            layout->addWidget(box);
        }
        if (entry.components == 1) {
            slider = new QSlider(Qt::Horizontal, this);
            // A range that no int spans is no range for an int's slider.
            const bool fits = entry.hint.hasRange && entry.hint.low >= INT_MIN && entry.hint.high <= INT_MAX
                && std::ceil(entry.hint.low) < std::floor(entry.hint.high) + 1;
            slider->setRange(fits ? int(std::ceil(entry.hint.low)) : 0, fits ? int(std::floor(entry.hint.high)) : 100);
            connect(slider, &QSlider::valueChanged, this, [this](int value) {
                if (!updating)
                    ints[0]->setValue(value);
            });
            layout->addWidget(slider, 1);
        }
    }

    void showOnSlider(const UniformTable::Entry& entry)
    {
        if (!slider)
            return;
        if (!ints.isEmpty()) {
            slider->setValue(entry.value.i[0]); // an int outside the range rests at its end
            return;
        }
        const double v = double(entry.value.f[0]);
        const double at = std::isnan(v) ? 0.0 : (v - low) / (high - low) * sliderSteps;
        slider->setValue(int(std::lround(std::clamp(at, 0.0, double(sliderSteps)))));
    }

    void edited()
    {
        if (updating)
            return;
        UniformTable::Value value = table->entries().at(index).value;
        for (int c = 0; c < floats.size(); ++c)
            value.f[c] = float(floats[c]->value());
        for (int c = 0; c < ints.size(); ++c)
            value.i[c] = ints[c]->value();
        for (int c = 0; c < checks.size(); ++c)
            value.i[c] = checks[c]->isChecked() ? 1 : 0;
        table->setValue(index, value);
        display(table->entries().at(index), index);
        viewport->updateGL();
    }

    void chooseColour()
    {
        const UniformTable::Entry& entry = table->entries().at(index);
        const bool alpha = entry.components == 4;
        const QColor chosen = QColorDialog::getColor(
            colourOf(entry.value, entry.components), this, "Colour of " + entry.name,
            alpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions());
        if (!chosen.isValid())
            return;
        const double channels[] = {chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()};
        updating = true;
        for (int c = 0; c < floats.size(); ++c)
            floats[c]->setValue(channels[c]);
        updating = false;
        edited();
    }

    void paintColourButton(const QColor& colour)
    {
        const int side = colourButton->fontMetrics().height();
        QPixmap swatch(side * 2, side);
        // The colour itself; what its alpha does depends on the shader.
        swatch.fill(QColor(colour.rgb()));
        colourButton->setIcon(QIcon(swatch));
        colourButton->setIconSize(swatch.size());
    }

    UniformTable* table;
    GLWidget* viewport;
    const QIcon& resetIcon;
    QString rowShape;
    int index = 0;
    bool updating = false;
    QLabel* label = nullptr;
    QVector<QDoubleSpinBox*> floats;
    QVector<QSpinBox*> ints;
    QVector<QCheckBox*> checks;
    QSlider* slider = nullptr;
    QPushButton* colourButton = nullptr;
    double low = 0.0;
    double high = 1.0;
};

// The dock's content: the clock's row, then one row for each entry of the table, in a scrolled
// area.
class UniformsPanel : public QWidget
{
public:
    UniformsPanel(GLWidget* viewport, QWidget* parent)
        : QWidget(parent)
        , viewport(viewport)
        , table(viewport->userUniforms)
        // Looked up once: the style's search for it costs more than all else a row makes.
        , resetIcon(style()->standardIcon(QStyle::SP_DialogResetButton))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(makeClockRow());
        scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The rows take the area's width; they scroll up and down only.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rowsArea = new QWidget(scroll);
        rowsLayout = new QVBoxLayout(rowsArea);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->addStretch(1);
        scroll->setWidget(rowsArea);
        layout->addWidget(scroll, 1);

        // The clock's ticks are shown while the panel is; it catches up when it shows again.
        connect(viewport, &GLWidget::clockChanged, this, [this] {
            if (isVisible())
                showClock();
        });
        showClock();
        viewport->makeCurrent();
        table->startListing();
        showRows();
        connect(table, &UniformTable::listed, this, [this] { showRows(); });
        connect(table, &UniformTable::valuesChanged, this, [this] { showValues(); });
    }

    void showClock()
    {
        if (timeBox->hasFocus())
            return; // the user is typing a time
        const QSignalBlocker quietBox(timeBox);
        const QSignalBlocker quietButton(pauseButton);
        timeBox->setValue(double(viewport->time));
        pauseButton->setChecked(!viewport->clockRunning());
    }

private:
    QWidget* makeClockRow()
    {
        auto* row = new QWidget(this);
        // Named as the uniform it sets, which is never one of the rows below.
        row->setObjectName(QStringLiteral("Time"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Time"), row));
        timeBox = new QDoubleSpinBox(row);
        timeBox->setDecimals(1);
        timeBox->setRange(-1.0e9, 1.0e9);
        timeBox->setSingleStep(0.1);
        timeBox->setKeyboardTracking(false);
        connect(timeBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this](double seconds) { viewport->setTime(float(seconds)); });
        layout->addWidget(timeBox, 1);
        pauseButton = new QPushButton(QStringLiteral("Pause"), row);
        pauseButton->setObjectName(QStringLiteral("pause"));
        pauseButton->setCheckable(true);
        pauseButton->setToolTip(QStringLiteral("Pause or resume the clock (Space in the viewport)"));
        connect(pauseButton, &QPushButton::toggled, this,
                [this](bool paused) { viewport->setClockRunning(!paused); });
        layout->addWidget(pauseButton);
        return row;
    }

    // Rows are reused where the shape allows; the area is laid out once for all of them.
    void showRows()
    {
        const QVector<UniformTable::Entry>& entries = table->entries();
        rowsArea->setUpdatesEnabled(false);
        for (int index = 0; index < entries.size(); ++index) {
            const UniformTable::Entry& entry = entries[index];
            if (index < rows.size() && rows[index]->shape() != shapeOf(entry)) {
                delete rows[index];
                rows[index] = nullptr;
            }
            if (index >= rows.size())
                rows.push_back(nullptr);
            if (!rows[index]) {
                rows[index] = new UniformRow(table, viewport, resetIcon, rowsArea);
                rows[index]->build(entry);
                rowsLayout->insertWidget(index, rows[index]);
            }
            rows[index]->display(entry, index);
            rows[index]->setVisible(true);
        }
        while (rows.size() > entries.size())
            delete rows.takeLast();
        rowsArea->setUpdatesEnabled(true);
        // The area is as wide as its widest row, the scroll bar beside it.
        scroll->setMinimumWidth(rowsArea->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    }

    void showValues()
    {
        const QVector<UniformTable::Entry>& entries = table->entries();
        for (int index = 0; index < rows.size() && index < entries.size(); ++index)
            rows[index]->display(entries[index], index);
    }

    GLWidget* viewport;
    UniformTable* table;
    const QIcon resetIcon;
    QDoubleSpinBox* timeBox = nullptr;
    QPushButton* pauseButton = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* rowsArea = nullptr;
    QVBoxLayout* rowsLayout = nullptr;
    QVector<UniformRow*> rows;
};

// --- The dock ----------------------------------------------------------------------------------

UniformsDock::UniformsDock(GLWidget* viewport, QWidget* parent)
    : QDockWidget(QStringLiteral("Uniforms"), parent)
    , viewport(viewport)
{
    setObjectName(QStringLiteral("uniformsDock"));
    setVisible(false);
}

void UniformsDock::showEvent(QShowEvent* event)
{
    if (!content) {
        content = new UniformsPanel(viewport, this);
        setWidget(content);
    } else {
        content->showClock(); // its ticks are not shown while the dock is hidden
    }
    QDockWidget::showEvent(event);
}

void UniformsDock::closeEvent(QCloseEvent* event)
{
    // Closed by its own button: the keys go to the viewport again.
    viewport->setFocus(Qt::OtherFocusReason);
    QDockWidget::closeEvent(event);
}
