/*
 * Shows a histogram set in a modal dialog: a 256 × 256 plot, a level slider, channel radio
 * buttons, a zoom button and a level readout. The plot holds references to the caller's histogram
 * and to the dialog's own THistogramView, so the set must outlive the dialog, and every view
 * change is followed by plot_->update() to repaint. Clicks on the plot and slider moves both end
 * in MarkLevel, which keeps level_, the dotted marker, the slider position and the label text in
 * step. RunAtPointer opens the dialog centred on the mouse and clamped to the screen's available
 * area.
 */
#include "editing/ui/HistogramDlg.h"

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

// Pen colour per series; any series not listed here, hsGrey among them, is drawn in black.
QColor SeriesColor(int series) {
    switch (series) {
    case hsRed:
        return Qt::red;
    case hsGreen:
        return QColor(0, 160, 0);
    case hsBlue:
        return Qt::blue;
    case hsSat:
        return QColor(128, 0, 128);
    default:
        return Qt::black;
    }
}

} // namespace

// The 256 × 256 plot: one vertical line per level and series, the marked
// level as a dotted line.
class THistogramPlot : public QWidget {
public:
    // The fixed 256-pixel size makes pixel column x stand for level x, and pixel row 255 the
    // baseline of every bar.
    THistogramPlot(const THistogramSet& histogram, const THistogramView& view, QWidget* parent)
        : QWidget(parent), histogram_(histogram), view_(view) {
        setFixedSize(256, 256);
        setCursor(Qt::CrossCursor);
    }
    // -1 means no marker; any other value is the column of the dotted line.
    int marked = -1;
    std::function<void(int level)> onClick;

protected:
    // Series are painted in DrawOrder, so a later series overdraws an earlier one; each bar runs
    // from row 255 up to BarTop, and a top of 255 or more draws no bar at all.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (int series : view_.DrawOrder()) {
            p.setPen(SeriesColor(series));
            for (int x = 0; x < 256; ++x) {
                const int top = view_.BarTop(histogram_.Bins[series][x], histogram_.Peak);
                if (top < 255) p.drawLine(x, 255, x, top);
            }
        }
        if (marked >= 0) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawLine(marked, 0, marked, 255);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The press position is truncated and clamped, so the callback only ever gets 0..255; x =
        // 12.7 gives level 12.
        if (onClick) onClick(std::clamp(int(event->position().x()), 0, 255));
    }

private:
    // Both are references into data the dialog owns or borrows; the plot keeps no copy.
    const THistogramSet& histogram_;
    const THistogramView& view_;
};

THistogramDlg::THistogramDlg(const std::string& title, const THistogramSet& histogram,
                             QWidget* parent)
    : QDialog(parent), histogram_(histogram) {
    setObjectName("THistogramDlg");
    setWindowTitle(QString::fromStdString(title));

    plot_ = new THistogramPlot(histogram_, view_, this);
    // A click on the plot marks the level exactly as MarkLevel does when called from outside.
    plot_->onClick = [this](int level) { MarkLevel(level); };
    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setRange(0, 255);
    TrackBar->setFixedWidth(256);
    connect(TrackBar, &QSlider::valueChanged, this, [this](int v) {
        // MarkLevel sets level_ before it moves the slider, so the valueChanged it causes arrives
        // with v == level_ and is ignored instead of re-entering MarkLevel.
        if (v != level_) MarkLevel(v);
    });
    auto* axis = new QLabel(THistogramView::AxisCaption, this);

    auto* channel = new QGroupBox("Channel", this);
    auto* channelLayout = new QVBoxLayout(channel);
    const struct {
        const char* caption;
        int series;
    } channels[] = {{"&Red", hsRed},
                    {"&Green", hsGreen},
                    {"&Blue", hsBlue},
                    {"Gr&ay", hsGrey},
                    {"&Sat", hsSat}};
    for (int i = 0; i < 5; ++i) {
        grpChannel[i] = new QRadioButton(channels[i].caption, channel);
        const int series = channels[i].series;
        // The initial check is set before the toggled handler is connected, so building the
        // buttons does not call SetChannel.
        grpChannel[i]->setChecked(series == view_.Channel());
        connect(grpChannel[i], &QRadioButton::toggled, this, [this, series](bool on) {
            // Switching buttons emits toggled for the one turning off as well; only the one
            // turning on changes the channel.
            if (!on) return;
            view_.SetChannel(series);
            plot_->update();
        });
        channelLayout->addWidget(grpChannel[i]);
    }
    btnZoom = new QPushButton(QString::fromStdString(view_.ZoomCaption()), this);
    btnZoom->setObjectName("btnZoom");
    connect(btnZoom, &QPushButton::clicked, this, [this] {
        view_.CycleZoom();
        btnZoom->setText(QString::fromStdString(view_.ZoomCaption()));
        plot_->update();
    });
    lblLevel = new QLabel(this);
    lblLevel->setObjectName("lblLevel");
    // Reserves the width of a sample line plus 8 pixels so the label does not grow as the counts
    // change.
    lblLevel->setMinimumWidth(fontMetrics().horizontalAdvance("Gry:   0000000000") + 8);
    lblLevel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* close = new QPushButton("Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* help = new QPushButton("&Help", this);
    connect(help, &QPushButton::clicked, this, [this] {
        if (showHelp) showHelp(THistogramView::HelpContext);
    });

    auto* left = new QVBoxLayout;
    left->addWidget(plot_);
    left->addWidget(TrackBar);
    left->addWidget(axis);
    auto* right = new QVBoxLayout;
    right->addWidget(channel);
    right->addWidget(btnZoom);
    right->addWidget(lblLevel, 1);
    right->addWidget(close);
    right->addWidget(help);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);
}

void THistogramDlg::MarkLevel(int level) {
    // Out-of-range levels are clamped, e.g. 300 becomes 255 and -5 becomes 0; level_ must be set
    // before TrackBar->setValue for the slider guard to work.
    level_ = std::clamp(level, 0, 255);
    plot_->marked = level_;
    TrackBar->setValue(level_);
    ShowLevel();
    plot_->update();
}

void THistogramDlg::ShowLevel() {
    QString text;
    for (const std::string& line : THistogramView::LevelLines(histogram_, level_))
        text += QString::fromStdString(line) + "\n";
    // trimmed() drops the newline added after the last line.
    lblLevel->setText(text.trimmed());
}

int THistogramDlg::RunAtPointer() {
    // adjustSize runs first so sizeHint reflects the finished layout.
    adjustSize();
    QRect frame(QPoint(0, 0), sizeHint());
    frame.moveCenter(QCursor::pos());
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        const QRect avail = screen->availableGeometry();
        // The upper bound is never below avail.left(), so a dialog wider than the screen is pinned
        // to its left edge; with avail.left() 0, avail.right() 1919, width 400 and pointer x 1900,
        // the centred left 1700 becomes 1519. With no screen under the pointer the dialog stays
        // centred.
        frame.moveLeft(std::clamp(frame.left(), avail.left(),
                                  std::max(avail.left(), avail.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), avail.top(),
                                 std::max(avail.top(), avail.bottom() - frame.height())));
    }
    move(frame.topLeft());
    return exec();
}

} // namespace lumora
