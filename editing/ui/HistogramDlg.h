// THistogramDlg: the histogram window. It draws the series of a histogram
// set as its THistogramView decides (order, zoom, bar heights, the counts of
// a marked level) and forwards the clicks to it.
#pragma once

#include "editing/HistogramView.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace lumora {

class THistogramPlot;

class THistogramDlg : public QDialog {
public:
    // title: the window title; histogram: the series to draw (kept by the caller).
    THistogramDlg(const std::string& title, const THistogramSet& histogram,
                  QWidget* parent = nullptr);

    // Opens the help page of a context; nothing when empty.
    std::function<void(int context)> showHelp;

    // Marks a level (0..255) as a click on the plot does.
    void MarkLevel(int level);
    // Shows the dialog modally, centred on the mouse pointer and kept on the screen.
    int RunAtPointer();

    const THistogramView& View() const { return view_; }
    QPushButton* btnZoom = nullptr;
    QLabel* lblLevel = nullptr;
    QSlider* TrackBar = nullptr;
    QRadioButton* grpChannel[5]{};

private:
    void ShowLevel();

    const THistogramSet& histogram_;
    THistogramView view_;
    THistogramPlot* plot_ = nullptr;
    int level_ = -1;
};

} // namespace lumora
