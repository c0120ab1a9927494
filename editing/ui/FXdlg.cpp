/*
 * Shows a filter dialog in Qt around a TFilterDialog model built from the request. Widget signals
 * pass each change to the model. ShowState copies the model's sliders, texts, swatch and wizard
 * labels back into the widgets, and ShowPreview puts the model's preview in the right pane. Slider
 * moves, committed texts, picks, scrolling and resizing ask for a preview through a zero-interval
 * single-shot timer, so a burst of changes runs one Test. OK closes only when the model's Apply
 * gives a result; Cancel, Escape and closing store the model's Cancel result, which Run returns.
 */
#include "editing/ui/FXdlg.h"

#include "platform/qt/QtImage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

// One picture, drawn the right way up from its stored rows; a click reports
// the picture point under the mouse.
class TPicturePane : public QWidget {
public:
    explicit TPicturePane(QWidget* parent) : QWidget(parent) {}

    // A null or empty picture clears the image and shrinks the pane to 1 × 1; otherwise the pane
    // takes the picture's exact size, which the scroll area then scrolls.
    void SetPicture(const TDibGraphic* picture) {
        picture_ = picture;
        stored_ = picture && !picture->Empty() ? platform::StoredRowsImage(*picture) : QImage();
        const QSize size =
            stored_.isNull() ? QSize(1, 1) : QSize(picture->Width(), picture->Height());
        setFixedSize(size);
        update();
    }
    bool HasPicture() const { return !stored_.isNull(); }
    std::function<void(QPoint)> Clicked;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (stored_.isNull()) return;
        platform::DrawStoredRows(painter, QRectF(0, 0, width(), height()), stored_, true);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only the left button reports; since the pane is as large as the picture, widget
        // coordinates are picture coordinates.
        if (Clicked && event->button() == Qt::LeftButton) Clicked(event->position().toPoint());
    }

private:
    const TDibGraphic* picture_ = nullptr;
    QImage stored_;
};

namespace {

QString Q(const std::string& s) {
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(s);
}

QScrollArea* PictureArea(QWidget* parent, TPicturePane*& pane) {
    auto* area = new QScrollArea(parent);
    pane = new TPicturePane(area);
    area->setWidget(pane);
    // Not resizable: the pane keeps the picture's size instead of being stretched to the viewport,
    // so large pictures get scroll bars.
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setMinimumSize(200, 150);
    area->setBackgroundRole(QPalette::Dark);
    return area;
}

} // namespace

// model_ is built from request in the initializer list because BuildControls reads its sliders and
// wizard settings.
TFXdlg::TFXdlg(TFilterDialogRequest& request, QWidget* parent)
    : QDialog(parent), request_(request), model_(request) {
    setObjectName("FXdlg");
    setWindowTitle(Q(request.Title));
    BuildControls();
    // ShowState writes into the widgets, so it must run after BuildControls.
    ShowState();
    beforePane_->SetPicture(request.Image && !request.Image->Empty() ? request.Image : nullptr);
    ShowPreview();
}

TFXdlg::~TFXdlg() = default;

void TFXdlg::BuildControls() {
    const TFilterKindInfo& info = model_.Info();
    auto* top = new QVBoxLayout(this);

    // The unchanged picture and the preview, side by side.
    auto* panes = new QHBoxLayout;
    BeforePix = PictureArea(this, beforePane_);
    BeforePix->setObjectName("BeforePix");
    AfterPix = PictureArea(this, afterPane_);
    AfterPix->setObjectName("AfterPix");
    auto* left = new QVBoxLayout;
    left->addWidget(BeforePix);
    auto* right = new QVBoxLayout;
    if (!model_.PreviewCaption().empty())
        right->addWidget(new QLabel(Q(model_.PreviewCaption()), this));
    right->addWidget(AfterPix);
    panes->addLayout(left, 1);
    panes->addLayout(right, 1);
    top->addLayout(panes, 1);

    chkScrollbars = new QCheckBox("Show scroll bars", this);
    chkScrollbars->setObjectName("chkScrollbars");
    chkScrollbars->setChecked(true);
    top->addWidget(chkScrollbars);
    connect(chkScrollbars, &QCheckBox::toggled, this, [this](bool on) {
        // One check box switches the bars of both panes together.
        const auto policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        for (QScrollArea* a : {BeforePix, AfterPix}) {
            a->setHorizontalScrollBarPolicy(policy);
            a->setVerticalScrollBarPolicy(policy);
        }
    });

    // Three sliders with their captions, end labels and edit boxes.
    PanelColor = new QLabel("Color Base", this);
    PanelColor->setObjectName("PanelColor");
    PanelColor->setAlignment(Qt::AlignCenter);
    PanelColor->setMinimumSize(190, 24);
    PanelColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout;
    // The suffixes give object names such as lblFilter, lblFilter2 and lblFilter3, and likewise
    // for the other widgets of each row.
    static const char* suffix[3] = {"", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        const TDialogSlider& s = model_.Slider(i);
        lblFilter[i] = new QLabel(Q(s.Caption), this);
        lblFilter[i]->setObjectName(QString("lblFilter") + suffix[i]);
        LabelMin[i] = new QLabel(Q(s.MinLabel), this);
        LabelMin[i]->setObjectName(QString("LabelMin") + suffix[i]);
        LabelMax[i] = new QLabel(Q(s.MaxLabel), this);
        LabelMax[i]->setObjectName(QString("LabelMax") + suffix[i]);
        ScrollBarCustom[i] = new QScrollBar(Qt::Horizontal, this);
        ScrollBarCustom[i]->setObjectName(QString("ScrollBarCustom") + suffix[i]);
        ScrollBarCustom[i]->setRange(s.Min, s.Max);
        ScrollBarCustom[i]->setPageStep(s.LargeStep);
        ScrollBarCustom[i]->setSingleStep(s.SmallStep);
        ScrollBarCustom[i]->setMinimumWidth(220);
        EditCustom[i] = new QLineEdit(this);
        EditCustom[i]->setObjectName(QString("EditCustom") + suffix[i]);
        EditCustom[i]->setMaximumWidth(70);
        lblFilter[i]->setBuddy(EditCustom[i]);
        grid->addWidget(lblFilter[i], i, 0);
        grid->addWidget(LabelMin[i], i, 1, Qt::AlignRight);
        grid->addWidget(ScrollBarCustom[i], i, 2);
        grid->addWidget(LabelMax[i], i, 3);
        grid->addWidget(EditCustom[i], i, 4);
        // A hidden slider hides its whole row.
        for (QWidget* w : std::initializer_list<QWidget*>{lblFilter[i], LabelMin[i], LabelMax[i],
                                                          ScrollBarCustom[i], EditCustom[i]})
            w->setVisible(s.Visible);
        // valueChanged also fires when ShowState sets a value; SliderMoved ignores those through
        // updating_.
        connect(ScrollBarCustom[i], &QScrollBar::valueChanged, this,
                [this, i](int v) { SliderMoved(i, v); });
        // editingFinished fires on Enter and when the box loses focus.
        connect(EditCustom[i], &QLineEdit::editingFinished, this, [this, i] { EditCommitted(i); });
    }
    grid->setColumnStretch(2, 1);
    // The swatch sits in row 2, column 5 of the grid, beside the third slider, or otherwise in the
    // button row.
    if (info.SwatchBesideSlider3) grid->addWidget(PanelColor, 2, 5);
    top->addLayout(grid);

    // The JPEG group of the wizard.
    GroupJPG = new QGroupBox("JPEG Compressor", this);
    GroupJPG->setObjectName("GroupJPG");
    auto* jpg = new QGridLayout(GroupJPG);
    ScrollBarJPG = new QScrollBar(Qt::Horizontal, GroupJPG);
    ScrollBarJPG->setObjectName("ScrollBarJPG");
    ScrollBarJPG->setRange(1, 255);
    ScrollBarJPG->setPageStep(16);
    // The value is set before the handler is connected, so it does not write back into the model.
    ScrollBarJPG->setValue(model_.WizardSettings().Factor);
    EditJPG = new QLineEdit(Q(model_.FactorText()), GroupJPG);
    EditJPG->setObjectName("EditJPG");
    EditJPG->setMaximumWidth(70);
    chkProgressive = new QCheckBox("&Progressive", GroupJPG);
    chkProgressive->setObjectName("chkProgressive");
    chkProgressive->setChecked(model_.WizardSettings().Progressive);
    chkSubSample = new QCheckBox("S&ubsample", GroupJPG);
    chkSubSample->setObjectName("chkSubSample");
    chkSubSample->setChecked(model_.WizardSettings().Subsample);
    auto* smoothing = new QGroupBox("&Smoothing filter", GroupJPG);
    smoothing->setObjectName("grpSmoothing");
    auto* smoothingRow = new QHBoxLayout(smoothing);
    auto* smoothingGroup = new QButtonGroup(this);
    const char* names[3] = {"Standard", "Parametric", "Clean"};
    for (int i = 0; i < 3; ++i) {
        grpSmoothing[size_t(i)] = new QRadioButton(names[i], smoothing);
        smoothingRow->addWidget(grpSmoothing[size_t(i)]);
        smoothingGroup->addButton(grpSmoothing[size_t(i)], i);
    }
    // Clamping keeps an out-of-range smoothing setting from indexing past the three buttons.
    grpSmoothing[size_t(std::clamp(model_.WizardSettings().Smoothing, 0, 2))]->setChecked(true);
    jpg->addWidget(new QLabel("1 (best)", GroupJPG), 0, 0);
    jpg->addWidget(ScrollBarJPG, 0, 1);
    jpg->addWidget(new QLabel("255 (smaller)", GroupJPG), 0, 2);
    jpg->addWidget(EditJPG, 0, 3);
    jpg->addWidget(chkProgressive, 1, 0);
    jpg->addWidget(chkSubSample, 1, 1);
    jpg->addWidget(smoothing, 2, 0, 1, 4);
    jpg->setColumnStretch(1, 1);
    GroupJPG->setVisible(model_.Wizard());
    connect(ScrollBarJPG, &QScrollBar::valueChanged, this, [this](int v) {
        model_.WizardSettings().Factor = v;
        EditJPG->setText(Q(model_.FactorText()));
    });
    connect(EditJPG, &QLineEdit::editingFinished, this, [this] {
        // Setting the bar runs its valueChanged handler only when the value changes, so the text
        // is rewritten afterwards either way, which normalises what was typed.
        ScrollBarJPG->setValue(model_.CommitFactorText(EditJPG->text().toStdString()));
        EditJPG->setText(Q(model_.FactorText()));
    });
    connect(chkProgressive, &QCheckBox::toggled, this,
            [this](bool on) { model_.WizardSettings().Progressive = on; });
    connect(chkSubSample, &QCheckBox::toggled, this,
            [this](bool on) { model_.WizardSettings().Subsample = on; });
    connect(smoothingGroup, &QButtonGroup::idClicked, this,
            [this](int id) { model_.WizardSettings().Smoothing = id; });
    top->addWidget(GroupJPG);

    // The buttons.
    auto* buttons = new QHBoxLayout;
    btnCurve = new QPushButton(Q(info.CurveCaption), this);
    btnCurve->setObjectName("btnCurve");
    btnCurve->setVisible(info.Curve != TCurveButton::None);
    btnTest = new QPushButton("&Test", this);
    btnTest->setObjectName("btnTest");
    btnOK = new QPushButton(Q(model_.ApplyCaption()), this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton(Q(model_.CancelCaption()), this);
    btnCancel->setObjectName("btnCancel");
    btnReset = new QPushButton("Reset", this);
    btnReset->setObjectName("btnReset");
    // Reset is hidden in the wizard even where the filter kind shows it.
    btnReset->setVisible(info.ResetVisible && !model_.Wizard());
    btnHelp = new QPushButton("&Help", this);
    btnHelp->setObjectName("btnHelp");
    buttons->addWidget(btnCurve);
    if (!info.SwatchBesideSlider3) buttons->addWidget(PanelColor);
    PanelColor->setVisible(info.Swatch);
    buttons->addStretch(1);
    for (QPushButton* b : {btnReset, btnHelp, btnTest, btnOK, btnCancel}) {
        buttons->addWidget(b);
        b->setAutoDefault(false); // Enter in an edit box commits the value only
    }
    btnCurve->setAutoDefault(false);
    top->addLayout(buttons);

    lblFileSize = new QLabel(Q(model_.FileSizeText()), this);
    lblFileSize->setObjectName("lblFileSize");
    lblRatio = new QLabel(Q(model_.CompressionRatioText()), this);
    lblRatio->setObjectName("lblRatio");
    auto* status = new QHBoxLayout;
    status->addWidget(lblFileSize);
    status->addWidget(lblRatio);
    status->addStretch(1);
    lblFileSize->setVisible(model_.Wizard());
    lblRatio->setVisible(model_.Wizard());
    top->addLayout(status);

    connect(btnTest, &QPushButton::clicked, this, &TFXdlg::btnTestClick);
    connect(btnOK, &QPushButton::clicked, this, &TFXdlg::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFXdlg::reject);
    connect(btnReset, &QPushButton::clicked, this, [this] {
        // The model returns to its starting positions first, then the widgets and the preview
        // follow it.
        model_.Reset();
        ShowState();
        ShowPreview();
    });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        // Help does nothing when the request has no ShowHelp callback.
        if (request_.ShowHelp) request_.ShowHelp(model_.HelpContext());
    });
    connect(btnCurve, &QPushButton::clicked, this, [this] {
        model_.Curve();
        // After a curve, the preview is redrawn only for the ShowMask kind.
        if (model_.Info().Curve == TCurveButton::ShowMask) ShowPreview();
    });

    // A click on the unchanged picture picks a colour at that picture point.
    beforePane_->Clicked = [this](QPoint p) { PickAt(p); };

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    // Interval 0 fires once the event loop is idle, so several changes made before then share one
    // Test.
    previewTimer_->setInterval(0);
    connect(previewTimer_, &QTimer::timeout, this, [this] {
        model_.Test();
        ShowState();
        ShowPreview();
    });
    for (QScrollBar* bar : {BeforePix->horizontalScrollBar(), BeforePix->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            UpdateViewport();
            if (!model_.Wizard() && model_.ApplyEnabled()) SchedulePreview();
        });
    if (model_.Wizard()) {
        // The compressed picture follows the unchanged one as it scrolls.
        scrollSync_ = new QTimer(this);
        // The sync polls every 250 ms and copies the scroll positions one way, from the unchanged
        // pane to the compressed one.
        scrollSync_->setInterval(250);
        connect(scrollSync_, &QTimer::timeout, this, [this] {
            AfterPix->horizontalScrollBar()->setValue(BeforePix->horizontalScrollBar()->value());
            AfterPix->verticalScrollBar()->setValue(BeforePix->verticalScrollBar()->value());
        });
        scrollSync_->start();
    }

    const QScreen* screen = QApplication::primaryScreen();
    // The dialog is 768 pixels wide when the primary screen offers at least 800, and 640
    // otherwise, including when there is no screen.
    const int width = screen && screen->availableGeometry().width() >= 800 ? 768 : 640;
    resize(width, 600);
}

void TFXdlg::ShowState() {
    // updating_ stays set while the bars are set, so their valueChanged signals do not feed back
    // into the model.
    updating_ = true;
    for (int i = 0; i < 3; ++i) {
        const TDialogSlider& s = model_.Slider(i);
        ScrollBarCustom[i]->setValue(s.Position);
        // A focused box whose text already matches is left alone, so its cursor and selection stay
        // while the user types.
        if (!EditCustom[i]->hasFocus() || EditCustom[i]->text() != Q(s.EditText))
            EditCustom[i]->setText(Q(s.EditText));
    }
    updating_ = false;
    // OK is enabled only while the model allows Apply.
    btnOK->setEnabled(model_.ApplyEnabled());
    if (model_.Wizard()) {
        lblFileSize->setText(Q(model_.FileSizeText()));
        lblRatio->setText(Q(model_.CompressionRatioText()));
    }
    ShowSwatch();
}

void TFXdlg::ShowSwatch() {
    if (!model_.Info().Swatch) return;
    const TSwatchColor& c = model_.Swatch();
    const TSwatchColor text = model_.SwatchTextColor();
    // The label shows the swatch colour as its background and uses the model's text colour for its
    // caption.
    PanelColor->setText(Q(model_.SwatchText()));
    PanelColor->setStyleSheet(
        QString("QLabel { background-color: rgb(%1,%2,%3); color: rgb(%4,%5,%6); }")
            .arg(c.R)
            .arg(c.G)
            .arg(c.B)
            .arg(text.R)
            .arg(text.G)
            .arg(text.B));
}

void TFXdlg::ShowPreview() {
    // An empty preview clears the right pane to 1 × 1.
    afterPane_->SetPicture(model_.Preview().Empty() ? nullptr : &model_.Preview());
}

void TFXdlg::UpdateViewport() {
    const QSize box = BeforePix->viewport()->size();
    // The model gets the scroll offsets and the viewport size of the unchanged pane, which
    // together describe the part of the picture currently in view.
    model_.SetViewport(BeforePix->horizontalScrollBar()->value(),
                       BeforePix->verticalScrollBar()->value(), box.width(), box.height());
}

void TFXdlg::SchedulePreview() {
    // A pending run already covers this request.
    if (!previewTimer_->isActive()) previewTimer_->start();
}

void TFXdlg::SliderMoved(int i, int value) {
    // Changes made by ShowState are not user moves.
    if (updating_) return;
    model_.MoveSlider(i, value);
    EditCustom[i]->setText(Q(model_.Slider(i).EditText));
    // Every move shows its effect at once, except in the wizard, whose Test
    // compresses the whole picture.
    if (!model_.Wizard()) {
        // The viewport is refreshed first so that the scheduled Test sees the current view.
        UpdateViewport();
        SchedulePreview();
    }
}

void TFXdlg::EditCommitted(int i) {
    // The position is compared with its earlier value, so a commit that leaves the slider where it
    // was, such as focus leaving an untouched box, does not preview again.
    const int before = model_.Position(i);
    model_.CommitText(i, EditCustom[i]->text().toStdString());
    // ShowState writes the model's own text back, replacing what was typed.
    ShowState();
    if (model_.Position(i) != before && !model_.Wizard()) {
        UpdateViewport();
        SchedulePreview();
    }
}

void TFXdlg::PickAt(QPoint p) {
    // A pick the model refuses changes nothing.
    if (!model_.PickColor(p.x(), p.y())) return;
    ShowState();
    if (!model_.Wizard() && model_.ApplyEnabled()) SchedulePreview();
}

void TFXdlg::btnTestClick() {
    UpdateViewport();
    // The viewport is updated first so Test sees the current view, and a wait cursor shows until
    // Test returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.Test();
    QApplication::restoreOverrideCursor();
    ShowState();
    ShowPreview();
}

void TFXdlg::BtnOKClick() {
    // A pending preview is stopped so no Test runs after Apply; when Apply gives nothing, the
    // dialog stays open.
    previewTimer_->stop();
    if (const auto result = model_.Apply()) {
        result_ = *result;
        QDialog::accept();
    }
}

// Overriding reject routes Cancel, Escape and closing the window through the model's Cancel, whose
// result Run returns.
void TFXdlg::reject() {
    previewTimer_->stop();
    result_ = model_.Cancel();
    QDialog::reject();
}

void TFXdlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A larger preview box shows more of the picture.
    UpdateViewport();
    // Same rule as for scrolling: outside the wizard and with Apply enabled, a new preview is
    // asked for.
    if (!model_.Wizard() && model_.ApplyEnabled()) SchedulePreview();
}

int TFXdlg::Run() {
    // The viewport is given before the window shows, and resizeEvent updates it once the layout
    // has its real size.
    UpdateViewport();
    exec();
    return result_;
}

int TQtFilterDialogRunner::Execute(TFilterDialogRequest& request) {
    // The dialog lives on the stack for one modal run, and its result is what Execute returns.
    TFXdlg dialog(request, parent_);
    return dialog.Run();
}

} // namespace lumora
