/*
 * Builds the Options dialog with one tab per OptionsTab, each holding value controls in a form and
 * then OptionsModel's check boxes. Every edit goes to model_, a working copy made from the live
 * settings. When the model reports a change, Refresh rewrites every control from the model, and
 * refreshing_ suppresses the signals those writes raise. "Ok" and "&Apply" call WriteBack, which
 * applies the model to the live settings and calls the applied handler. "Cancel" only rejects.
 */
#include "viewer/ui/OptionsWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The order of this array is the order of the tabs.
constexpr OptionsTab AllTabs[] = {OptionsTab::Viewer, OptionsTab::Graphics, OptionsTab::Slideshow,
                                  OptionsTab::Multimedia, OptionsTab::Explorer};

// The values each tab shows, in the order they appear above its boxes.
std::vector<OptionValue> ValuesOf(OptionsTab tab) {
    switch (tab) {
    case OptionsTab::Viewer:
        return {OptionValue::BackColor};
    case OptionsTab::Graphics:
        return {OptionValue::FaxQuality, OptionValue::PhotoCdStep, OptionValue::JpegPalette,
                OptionValue::MaxMegapixels};
    case OptionsTab::Slideshow:
        return {OptionValue::SlideDelay, OptionValue::EffectsSpeed, OptionValue::SvgaPalette,
                OptionValue::TextPosition};
    case OptionsTab::Multimedia:
        return {OptionValue::MediaVolume};
    case OptionsTab::Explorer:
        return {OptionValue::ThumbColor, OptionValue::ThumbSize};
    }
    return {};
}

// The combo item index is the value stored in the model. Values without an entry here get an empty
// combo.
QStringList ChoicesOf(OptionValue value) {
    switch (value) {
    case OptionValue::FaxQuality:
        return {"Full size", "1/2", "1/3", "1/4"};
    case OptionValue::JpegPalette:
        return {"0", "1", "2", "3"};
    case OptionValue::EffectsSpeed:
        return {"Faster", "Normal", "Slower", "Slowest"};
    case OptionValue::SvgaPalette:
        return {"236 colors optimized", "Fixed palette", "16 colors"};
    case OptionValue::TextPosition:
        return {"Auto", "Top", "Bottom"};
    default:
        return {};
    }
}

// Radio choices of "Thumb si&ze": the picture sizes of codes 2..8.
const char* const ThumbSizes[] = {"84 x 63",   "120 x 90",  "144 x 108", "168 x 126",
                                  "188 x 141", "208 x 156", "224 x 168"};

// Colour values are 0x00BBGGRR; codes with the high bit name system colours.
QColor ShownColor(int64_t value, const QWidget* widget) {
    // With the high bit set, the widget's Base palette colour is shown. Otherwise the low bytes
    // are decoded as 0x00BBGGRR, so 0x00336699 becomes red 0x99, green 0x66 and blue 0x33.
    auto v = uint32_t(value);
    if (v & 0x80000000u) return widget->palette().color(QPalette::Base);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// This inverts ShownColor for ordinary colours and never sets the high bit.
int64_t ColorValue(const QColor& c) {
    return int64_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

QString Caption(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// model_ is built from live, and live_ is kept for WriteBack. The Refresh at the end fills every
// control from the model.
OptionsWindow::OptionsWindow(ProgramSettings& live, const OptionsEnvironment& env, QWidget* parent)
    : QDialog(parent), live_(live), model_(live, env) {
    setObjectName("Options");
    setWindowTitle(OptionsModel::Caption);
    tabs_ = new QTabWidget(this);
    for (OptionsTab tab : AllTabs)
        tabs_->addTab(BuildTab(tab), Caption(OptionsModel::TabCaption(tab)));

    ok_ = new QPushButton("Ok", this);
    ok_->setObjectName("btnOk");
    ok_->setDefault(true);
    apply_ = new QPushButton("&Apply", this);
    apply_->setObjectName("btnApply");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("btnCancel");
    connect(ok_, &QPushButton::clicked, this, [this] {
        WriteBack();
        accept();
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        WriteBack();
        // Apply refreshes afterwards so the controls and the Apply button reflect the model after
        // the write.
        Refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    Refresh();
}

QWidget* OptionsWindow::BuildTab(OptionsTab tab) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    for (OptionValue value : ValuesOf(tab))
        AddValue(form, value);
    layout->addLayout(form);
    for (OptionBox box : OptionsModel::BoxesOf(tab)) {
        auto* check = new QCheckBox(page);
        check->setObjectName(QString("box%1").arg(int(box)));
        // Toggles raised by Refresh are ignored. For a user click, the model's SetChecked result
        // decides whether to refresh, since one box can change others.
        connect(check, &QCheckBox::toggled, this, [this, box](bool on) {
            if (refreshing_) return;
            Changed(model_.SetChecked(box, on));
        });
        boxes_[box] = check;
        layout->addWidget(check);
    }
    layout->addStretch();
    return page;
}

void OptionsWindow::AddValue(QFormLayout* form, OptionValue value) {
    ValueControl control;
    const QString caption = Caption(model_.Value(value).Caption);
    // Value changes raised while Refresh writes the widgets are dropped, so they do not feed back
    // into the model.
    auto set = [this, value](int64_t v) {
        if (!refreshing_) Changed(model_.SetValue(value, v));
    };
    switch (value) {
    case OptionValue::BackColor:
    case OptionValue::ThumbColor: {
        auto* button =
            new QPushButton(caption.isEmpty() ? QString("Back &color...") : caption + "...");
        connect(button, &QPushButton::clicked, this, [this, button, value, set] {
            // The colour dialog opens on the model's current value.
            QColor chosen = QColorDialog::getColor(ShownColor(model_.ValueOf(value), button), this);
            if (chosen.isValid()) set(ColorValue(chosen));
        });
        control.widget = button;
        control.show = [button](int64_t v) {
            QPixmap swatch(16, 16);
            swatch.fill(ShownColor(v, button));
            button->setIcon(QIcon(swatch));
        };
        // Colour buttons take a whole form row with no label, which is why the label step below
        // skips them.
        form->addRow(button);
        break;
    }
    case OptionValue::MaxMegapixels: {
        auto* spin = new QSpinBox;
        spin->setRange(1, MaxMegapixelsLimit);
        spin->setSingleStep(100);
        connect(spin, &QSpinBox::valueChanged, this, [set](int v) { set(v); });
        control.widget = spin;
        control.show = [spin](int64_t v) { spin->setValue(int(v)); };
        break;
    }
    case OptionValue::PhotoCdStep:
    case OptionValue::SlideDelay: {
        auto* spin = new QSpinBox;
        // SlideDelay runs 0..60000 ms in steps of 100, and PhotoCdStep runs 0..5.
        spin->setRange(0, value == OptionValue::SlideDelay ? 60000 : 5);
        if (value == OptionValue::SlideDelay) {
            spin->setSuffix(" ms");
            spin->setSingleStep(100);
        }
        connect(spin, &QSpinBox::valueChanged, this, [set](int v) { set(v); });
        control.widget = spin;
        control.show = [spin](int64_t v) { spin->setValue(int(v)); };
        break;
    }
    case OptionValue::MediaVolume: {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 1000);
        slider->setPageStep(100);
        connect(slider, &QSlider::valueChanged, this, [set](int v) { set(v); });
        control.widget = slider;
        control.show = [slider](int64_t v) { slider->setValue(int(v)); };
        break;
    }
    case OptionValue::ThumbSize: {
        auto* box = new QWidget;
        auto* grid = new QVBoxLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(box);
        // Radio id i, 0 to 6, is the value stored in the model.
        for (int i = 0; i < 7; ++i) {
            auto* radio = new QRadioButton(ThumbSizes[i], box);
            group->addButton(radio, i);
            grid->addWidget(radio);
        }
        // idToggled fires for both the button turned off and the one turned on. Only the one
        // turned on sets the value.
        connect(group, &QButtonGroup::idToggled, this, [set](int id, bool on) {
            if (on) set(id);
        });
        control.widget = box;
        control.show = [group](int64_t v) {
            // A value with no matching button leaves the radios as they are.
            if (auto* b = group->button(int(v))) b->setChecked(true);
        };
        break;
    }
    default: {
        auto* combo = new QComboBox;
        combo->addItems(ChoicesOf(value));
        connect(combo, &QComboBox::currentIndexChanged, this, [set](int i) {
            // An index of -1 (no current item) is ignored.
            if (i >= 0) set(i);
        });
        control.widget = combo;
        control.show = [combo](int64_t v) { combo->setCurrentIndex(int(v)); };
        break;
    }
    }
    control.widget->setObjectName(QString("value%1").arg(int(value)));
    // The label is the control's buddy, so a mnemonic in the caption moves focus to the control.
    if (!control.label && value != OptionValue::BackColor && value != OptionValue::ThumbColor) {
        auto* label = new QLabel(caption);
        label->setBuddy(control.widget);
        control.label = label;
        form->addRow(label, control.widget);
    }
    values_[value] = std::move(control);
}

void OptionsWindow::Changed(bool changed) {
    if (changed) Refresh();
}

void OptionsWindow::Refresh() {
    // refreshing_ blocks the set and toggle handlers while the widgets are rewritten. It is
    // cleared only at the end.
    refreshing_ = true;
    for (auto& [box, check] : boxes_) {
        OptionControlState s = model_.Box(box);
        check->setText(Caption(s.Caption));
        check->setChecked(s.Checked);
        check->setEnabled(s.Enabled);
        check->setVisible(s.Visible);
    }
    for (auto& [value, control] : values_) {
        OptionControlState s = model_.Value(value);
        control.show(model_.ValueOf(value));
        control.widget->setEnabled(s.Enabled);
        if (control.label) control.label->setEnabled(s.Enabled);
    }
    apply_->setEnabled(model_.ApplyEnabled());
    refreshing_ = false;
}

void OptionsWindow::WriteBack() {
    // The handler runs after the live settings are written, so it sees the new values.
    model_.Apply(live_);
    if (applied_) applied_();
}

QCheckBox* OptionsWindow::BoxWidget(OptionBox box) const {
    auto it = boxes_.find(box);
    // Returns nullptr for a box that is on no tab.
    return it == boxes_.end() ? nullptr : it->second;
}

QWidget* OptionsWindow::ValueWidget(OptionValue value) const {
    auto it = values_.find(value);
    return it == values_.end() ? nullptr : it->second.widget;
}

bool OptionsWindow::Run(ProgramSettings& live, const OptionsEnvironment& env, QWidget* parent,
                        std::function<void()> applied) {
    // The window lives on the stack. Apply can write the live settings before a later "Cancel",
    // and Run then still returns false.
    OptionsWindow window(live, env, parent);
    window.SetAppliedHandler(std::move(applied));
    return window.exec() == QDialog::Accepted;
}

} // namespace lumora
