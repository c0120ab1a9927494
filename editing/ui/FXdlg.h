// TFXdlg: the filter dialog and JPEG compression wizard on screen. It shows
// what its TFilterDialog holds and forwards every click, slider move and
// typed value to it; TQtFilterDialogRunner opens one per request.
#pragma once

#include "editing/FilterDialog.h"
#include "editing/FilterDialogModel.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTimer;
class QGroupBox;
class QResizeEvent;

namespace lumora {

class TPicturePane;

class TFXdlg : public QDialog {
    Q_OBJECT
public:
    TFXdlg(TFilterDialogRequest& request, QWidget* parent = nullptr);
    ~TFXdlg() override;

    // Shows the dialog modally; the runner's result.
    int Run();

    TFilterDialog& Model() { return model_; }

    // Controls by their names, for the window tests.
    QScrollBar* ScrollBarCustom[3]{};
    QLineEdit* EditCustom[3]{};
    QLabel* lblFilter[3]{};
    QLabel* LabelMin[3]{};
    QLabel* LabelMax[3]{};
    QPushButton* btnTest = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnCurve = nullptr;
    QLabel* PanelColor = nullptr;
    QCheckBox* chkScrollbars = nullptr;
    QScrollArea* BeforePix = nullptr;
    QScrollArea* AfterPix = nullptr;
    QGroupBox* GroupJPG = nullptr;
    QScrollBar* ScrollBarJPG = nullptr;
    QLineEdit* EditJPG = nullptr;
    QCheckBox* chkProgressive = nullptr;
    QCheckBox* chkSubSample = nullptr;
    std::array<QRadioButton*, 3> grpSmoothing{};
    QLabel* lblFileSize = nullptr;
    QLabel* lblRatio = nullptr;

    // The image the preview pane shows (what a repaint draws).
    const TPicturePane* PreviewPane() const { return afterPane_; }

public slots:
    void btnTestClick();
    void BtnOKClick();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void ShowState();
    void ShowPreview();
    void ShowSwatch();
    void SliderMoved(int i, int value);
    void EditCommitted(int i);
    void SchedulePreview();
    void UpdateViewport();
    void PickAt(QPoint picturePoint);

    TFilterDialogRequest& request_;
    TFilterDialog model_;
    int result_ = FilterDialogCancelled;
    bool updating_ = false;
    TPicturePane* beforePane_ = nullptr;
    TPicturePane* afterPane_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    QTimer* scrollSync_ = nullptr;
};

// Opens a TFXdlg for each request, over parent.
class TQtFilterDialogRunner : public FilterDialogRunner {
public:
    explicit TQtFilterDialogRunner(QWidget* parent) : parent_(parent) {}
    int Execute(TFilterDialogRequest& request) override;

private:
    QWidget* parent_;
};

} // namespace lumora
