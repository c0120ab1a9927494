/*
 * Builds the size-and-position dialog and the single-value dialog from Qt widgets. TResizeForm
 * works on its own copy of request.Model: each edited box calls a model setter, a beep marks a
 * value the setter reports out of range, and Show then rewrites every box from the model with
 * signals blocked, so the model's numbers always win and no write-back re-enters a setter.
 * model_.Clip() chooses the layout: clip mode adds X and Y position boxes and allows zero sizes,
 * otherwise percentage scales, the keep-aspect box and the copy mode appear. Both Execute
 * functions place their dialog with PlaceAtPointer and map Cancel to a fixed result.
 */
#include "editing/ui/ResizeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The packed colour holds red in bits 0..7, green in 8..15 and blue in 16..23; 0x0000FF gives pure
// red, and bits above 23 are ignored.
QColor FromColorRef(unsigned c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

unsigned ToColorRef(const QColor& c) {
    // Inverse of FromColorRef; alpha is dropped.
    return unsigned(c.red()) | (unsigned(c.green()) << 8) | (unsigned(c.blue()) << 16);
}

// Centres the dialog on the mouse pointer and keeps it on the screen.
void PlaceAtPointer(QDialog& dialog) {
    dialog.adjustSize();
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    // With no screen under the pointer the primary screen bounds the frame.
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The larger of the hint and the current size is used, so a dialog already bigger than its
    // hint is not placed as if it were smaller.
    QRect frame(QPoint(0, 0), dialog.sizeHint().expandedTo(dialog.size()));
    frame.moveCenter(pointer);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The upper bound is never below area.left(), so an oversized dialog sticks to the
        // screen's left or top edge instead of going negative.
        frame.moveLeft(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(),
                                 std::max(area.top(), area.bottom() - frame.height())));
    }
    dialog.move(frame.topLeft());
}

class TResizeForm : public QDialog {
public:
    TResizeForm(QWidget* parent, const TSizeDialogRequest& request)
        : QDialog(parent), model_(request.Model), color_(request.Color) {
        setObjectName("TResizeForm");
        setWindowTitle(Q(request.Title));
        auto* grid = new QGridLayout;
        const bool clip = model_.Clip();
        // Clip mode caps every box at ClipLimit, other modes at SizeLimit.
        const int limit = clip ? TResizeDialogModel::ClipLimit : TResizeDialogModel::SizeLimit;
        auto spin = [&](const char* name, int lo, int hi) {
            auto* s = new QSpinBox;
            s->setObjectName(name);
            s->setRange(lo, hi);
            s->setSingleStep(1);
            // Without keyboard tracking valueChanged fires when typing is committed, so typing 120
            // does not first send 1 and 12 to the model.
            s->setKeyboardTracking(false);
            return s;
        };
        // A clip may have zero width or height; a resize needs at least 1.
        width_ = spin("Width", clip ? 0 : 1, limit);
        height_ = spin("Height", clip ? 0 : 1, limit);
        int row = 0;
        if (clip) {
            x_ = spin("XPos", 0, limit);
            y_ = spin("YPos", 0, limit);
            auto* xl = new QLabel("&X Pos");
            auto* yl = new QLabel("&Y Pos");
            // The buddy lets the label's & shortcut move focus to its box.
            xl->setBuddy(x_);
            yl->setBuddy(y_);
            grid->addWidget(xl, row, 0);
            grid->addWidget(x_, row, 1);
            grid->addWidget(yl, row, 2);
            grid->addWidget(y_, row++, 3);
        }
        auto* wl = new QLabel("&Width:");
        auto* hl = new QLabel("&Height:");
        wl->setBuddy(width_);
        hl->setBuddy(height_);
        grid->addWidget(wl, row, 0);
        grid->addWidget(width_, row, 1);
        grid->addWidget(hl, row, 2);
        grid->addWidget(height_, row++, 3);
        if (!clip) {
            auto pct = [&](const char* name) {
                auto* s = new QDoubleSpinBox;
                s->setObjectName(name);
                // Scales are percentages from 0 to 100000 with two decimals.
                s->setRange(0, 100000);
                s->setDecimals(2);
                s->setSuffix(" %");
                s->setKeyboardTracking(false);
                return s;
            };
            xScale_ = pct("XScale");
            yScale_ = pct("YScale");
            auto* xl = new QLabel("&XScale:");
            auto* yl = new QLabel("&YScale:");
            xl->setBuddy(xScale_);
            yl->setBuddy(yScale_);
            grid->addWidget(xl, row, 0);
            grid->addWidget(xScale_, row, 1);
            grid->addWidget(yl, row, 2);
            grid->addWidget(yScale_, row++, 3);
            keep_ = new QCheckBox("Keep Aspect Ratio");
            keep_->setObjectName("KeepAspect");
            keep_->setChecked(model_.KeepAspect);
            grid->addWidget(keep_, row++, 0, 1, 4);
            copyMode_ = new QComboBox;
            copyMode_->setObjectName("CopyMode");
            copyMode_->addItems({"Normal", "Preserve Black", "Preserve White"});
            copyMode_->setCurrentIndex(request.CopyMode);
            // A fixed copy mode is shown but cannot be changed.
            copyMode_->setEnabled(!request.CopyModeFixed);
            grid->addWidget(copyMode_, row++, 0, 1, 4);
            // Only the flag changes here; the next size or scale edit is what uses it.
            connect(keep_, &QCheckBox::toggled, this, [this](bool on) { model_.KeepAspect = on; });
            connect(xScale_, &QDoubleSpinBox::valueChanged, this,
                    [this](double p) { Apply(model_.SetXScale(p)); });
            connect(yScale_, &QDoubleSpinBox::valueChanged, this,
                    [this](double p) { Apply(model_.SetYScale(p)); });
        }
        // The swatch exists only when the request asks for it; color_ starts from request.Color.
        if (request.ColorSwatch) {
            swatch_ = new QPushButton("Color");
            swatch_->setObjectName("Color");
            grid->addWidget(swatch_, row++, 0, 1, 2);
            connect(swatch_, &QPushButton::clicked, this, [this] {
                const QColor c = QColorDialog::getColor(FromColorRef(color_), this, "Color");
                // A cancelled colour dialog gives an invalid colour, which leaves color_
                // unchanged.
                if (c.isValid()) color_ = ToColorRef(c);
                ShowSwatch();
            });
            ShowSwatch();
        }
        // These are connected after the boxes exist but before Show fills them, and Show blocks
        // signals, so the initial values never reach the setters.
        connect(width_, &QSpinBox::valueChanged, this,
                [this](int v) { Apply(model_.SetWidth(v)); });
        connect(height_, &QSpinBox::valueChanged, this,
                [this](int v) { Apply(model_.SetHeight(v)); });
        // x_ and y_ are created together in clip mode only, so checking x_ covers both.
        if (x_) {
            connect(x_, &QSpinBox::valueChanged, this, [this](int v) { Apply(model_.SetX(v)); });
            connect(y_, &QSpinBox::valueChanged, this, [this](int v) { Apply(model_.SetY(v)); });
        }

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QPushButton* reset = buttons->addButton("&Reset", QDialogButtonBox::ResetRole);
        connect(reset, &QPushButton::clicked, this, [this] {
            // Reset restores the model and redisplays without a beep.
            model_.Reset();
            Show();
        });
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(buttons);
        Show();
    }

    TSizeDialogResult Result() const {
        // Without the combo box, i.e. in clip mode, copy mode 0 is passed.
        return model_.Ok(copyMode_ ? copyMode_->currentIndex() : 0, color_);
    }

private:
    void Apply(bool inRange) {
        // The value is not restored here; Show shows whatever the model kept.
        if (!inRange) QApplication::beep();
        Show();
    }
    void Show() {
        // Null boxes are skipped because each layout creates only some of them.
        auto set = [](QSpinBox* s, int v) {
            if (!s) return;
            // Blocking signals keeps setValue from calling the model setter again.
            const QSignalBlocker block(s);
            s->setValue(v);
        };
        set(width_, model_.Width());
        set(height_, model_.Height());
        set(x_, model_.X());
        set(y_, model_.Y());
        for (auto [box, v] : {std::pair{xScale_, model_.XScale()}, {yScale_, model_.YScale()}}) {
            if (!box) continue;
            const QSignalBlocker block(box);
            box->setValue(v);
        }
    }
    void ShowSwatch() {
        // name() gives the colour as #rrggbb for the style sheet.
        swatch_->setStyleSheet(QString("background-color: %1").arg(FromColorRef(color_).name()));
    }

    TResizeDialogModel model_;
    unsigned color_ = 0;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QSpinBox* x_ = nullptr;
    QSpinBox* y_ = nullptr;
    QDoubleSpinBox* xScale_ = nullptr;
    QDoubleSpinBox* yScale_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QComboBox* copyMode_ = nullptr;
    QPushButton* swatch_ = nullptr;
};

} // namespace

TSizeDialogResult ExecuteResizeForm(QWidget* parent, const TSizeDialogRequest& request) {
    TResizeForm form(parent, request);
    PlaceAtPointer(form);
    // Cancel, Escape or closing the window all return TResizeDialogModel::Cancel().
    if (form.exec() != QDialog::Accepted) return TResizeDialogModel::Cancel();
    return form.Result();
}

int ExecuteValueForm(QWidget* parent, const TValueDialogSetup& setup) {
    QDialog dialog(parent);
    dialog.setObjectName("TValueForm");
    dialog.setWindowTitle(Q(setup.Caption));
    auto* slider = new QSlider(Qt::Horizontal);
    auto* box = new QSpinBox;
    box->setObjectName("Value");
    for (auto* w : {static_cast<QAbstractSlider*>(slider)}) {
        // The page step is set on the slider only; the spin box keeps its own step.
        w->setRange(setup.Min, setup.Max);
        w->setPageStep(setup.LargeStep);
        w->setValue(setup.Start);
    }
    box->setRange(setup.Min, setup.Max);
    box->setValue(setup.Start);
    // The two links would loop, but setValue only emits when the value changes, so one round stops
    // it.
    QObject::connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    QObject::connect(box, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    auto* layout = new QVBoxLayout(&dialog);
    auto* line = new QHBoxLayout;
    line->addWidget(
        new QLabel(Q(setup.MinLabel.empty() ? std::to_string(setup.Min) : setup.MinLabel)));
    line->addWidget(slider, 1);
    line->addWidget(
        new QLabel(Q(setup.MaxLabel.empty() ? std::to_string(setup.Max) : setup.MaxLabel)));
    line->addWidget(box);
    layout->addLayout(line);
    if (!setup.Presets.empty()) {
        auto* presets = new QHBoxLayout;
        for (int p : setup.Presets) {
            auto* b = new QPushButton(QString::number(p));
            // A preset goes through the spin box, whose range clamps it, and the link then moves
            // the slider.
            QObject::connect(b, &QPushButton::clicked, box, [box, p] { box->setValue(p); });
            presets->addWidget(b);
        }
        layout->addLayout(presets);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    PlaceAtPointer(dialog);
    // The caller tells Cancel apart from a value only by -999.
    if (dialog.exec() != QDialog::Accepted) return -999;
    return box->value();
}

} // namespace lumora
