// The "Options" window: five tabs over OptionsModel. Every box shows the
// model's state (checked, enabled, shown, caption) after each click, so the
// dependency rules live in the model alone. "Ok" and "&Apply" write the
// working copy into the live settings.
#pragma once

#include "viewer/OptionsModel.h"

#include <QDialog>

#include <functional>
#include <map>

class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QPushButton;
class QTabWidget;

namespace lumora {

class OptionsWindow : public QDialog {
public:
    OptionsWindow(ProgramSettings& live, const OptionsEnvironment& env, QWidget* parent = nullptr);

    // Called after the live settings were written ("Ok" or "&Apply"), so the
    // viewer can show them.
    void SetAppliedHandler(std::function<void()> handler) { applied_ = std::move(handler); }

    const OptionsModel& Model() const { return model_; }
    QCheckBox* BoxWidget(OptionBox box) const;
    QWidget* ValueWidget(OptionValue value) const;
    QPushButton* OkButton() const { return ok_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* CancelButton() const { return cancel_; }
    QTabWidget* Tabs() const { return tabs_; }

    // Shows the window modally; returns whether "Ok" closed it.
    static bool Run(ProgramSettings& live, const OptionsEnvironment& env, QWidget* parent = nullptr,
                    std::function<void()> applied = {});

private:
    struct ValueControl {
        QWidget* widget = nullptr;
        QWidget* label = nullptr;
        std::function<void(int64_t)> show; // model value into the widget
    };

    QWidget* BuildTab(OptionsTab tab);
    void AddValue(QFormLayout* form, OptionValue value);
    void Refresh();
    void Changed(bool changed);
    void WriteBack();

    ProgramSettings& live_;
    OptionsModel model_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::map<OptionBox, QCheckBox*> boxes_;
    std::map<OptionValue, ValueControl> values_;
    std::function<void()> applied_;
    bool refreshing_ = false;
};

} // namespace lumora
