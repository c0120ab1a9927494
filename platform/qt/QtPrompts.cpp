/*
 * Implements the user prompts with Qt widgets: message boxes, text input, open, save and folder
 * dialogs, and a beep. ShowMessage builds its own dialog from a button set and gives the box, its
 * text and its buttons object names. The file dialogs always use Qt's own widget dialogs, whose
 * grid layout lets AskSaveFile and AskFolder add extra widgets. Filters are parsed with
 * ParseFileFilter and turned into Qt name filters; filter indexes passed in and out are 1-based.
 * Each call runs modally and returns nullopt when cancelled or when nothing was chosen.
 */
#include "platform/qt/QtPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace lumora::platform {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// An ampersand marks the keyboard mnemonic letter; OK and Cancel have none, and None gives an
// empty caption.
QString ButtonCaption(Button b) {
    switch (b) {
    case Button::Yes:
        return "&Yes";
    case Button::No:
        return "&No";
    case Button::Ok:
        return "OK";
    case Button::Cancel:
        return "Cancel";
    case Button::Abort:
        return "&Abort";
    case Button::Retry:
        return "&Retry";
    case Button::Ignore:
        return "&Ignore";
    case Button::Help:
        return "&Help";
    case Button::None:
        break;
    }
    return {};
}

// A kind outside the switch falls back to the information icon.
QStyle::StandardPixmap KindIcon(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case MessageKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case MessageKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

// What closing the box with Escape or the title bar means.
Button EscapeButton(const ButtonSet& buttons) {
    // Checked in this order, so Yes/No gives No, OK/Cancel gives Cancel, and a set holding only
    // Yes gives None.
    for (Button b : {Button::Cancel, Button::No, Button::Abort, Button::Ok})
        if (buttons.Has(b)) return b;
    return Button::None;
}

// Empty values leave the dialog's defaults in place.
void ApplyFolder(QFileDialog& dialog, const std::string& folder, const std::string& fileName) {
    if (!folder.empty()) dialog.setDirectory(Q(folder));
    if (!fileName.empty()) dialog.selectFile(Q(fileName));
}

// Converts a filter name to a 1-based index: the third filter gives 3, and an unknown name gives
// 1.
int FilterIndexOf(const QStringList& filters, const QString& selected) {
    int i = int(filters.indexOf(selected));
    return i < 0 ? 1 : i + 1;
}

} // namespace

// Each parsed filter becomes Qt's "name (patterns)" form: a filter named Pictures with patterns
// *.png and *.jpg becomes "Pictures (*.png *.jpg)".
QStringList QtNameFilters(const std::string& filter) {
    QStringList list;
    for (const FileFilter& f : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const std::string& p : f.patterns)
            patterns << Q(p);
        list << QString("%1 (%2)").arg(Q(f.name), patterns.join(' '));
    }
    return list;
}

std::string QtPrompts::ButtonObjectName(Button button) {
    // Object names are "button" followed by ButtonName's text.
    return std::string("button") + ButtonName(button);
}

Button QtPrompts::ShowMessage(const Message& message) {
    QDialog box(parent_);
    box.setObjectName("message");
    // Without a caption, the title is the kind's name.
    box.setWindowTitle(message.caption.empty() ? Q(MessageKindName(message.kind))
                                               : Q(message.caption));
    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(
        box.style()->standardIcon(KindIcon(message.kind), nullptr, &box).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(Q(message.text));
    text->setObjectName("text");
    // Plain text, so any markup in the message is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(icon);
    top->addWidget(text, 1);
    layout->addLayout(top);

    // An empty button set shows OK alone.
    ButtonSet buttons = message.buttons.Empty() ? ButtonSet{Button::Ok} : message.buttons;
    // Starts as the escape button, so closing without a click returns it.
    Button result = EscapeButton(buttons);
    auto* row = new QHBoxLayout;
    row->addStretch();
    bool first = true;
    for (Button b : buttons.List()) {
        auto* button = new QPushButton(ButtonCaption(b));
        button->setObjectName(Q(ButtonObjectName(b)));
        // Auto-default is off for every button and only the first listed is default, so Enter
        // presses the first button.
        button->setAutoDefault(false);
        if (first) {
            button->setDefault(true);
            button->setFocus();
            first = false;
        }
        row->addWidget(button);
        // The lambda captures box, result and message by reference; all three live until exec
        // returns. Help with a handler and a non-zero context calls the handler and keeps the box
        // open; otherwise Help closes the box like any other button.
        QObject::connect(button, &QPushButton::clicked, &box, [&, b] {
            if (b == Button::Help && help_ && message.helpContext != 0) {
                help_(message.helpContext);
                return;
            }
            result = b;
            box.done(QDialog::Accepted);
        });
    }
    row->addStretch();
    layout->addLayout(row);
    // Escape or the title bar rejects the dialog, which gives the escape button; that is None when
    // no suitable button exists.
    if (box.exec() != QDialog::Accepted) result = EscapeButton(buttons);
    return result;
}

std::optional<std::string> QtPrompts::AskText(const InputRequest& request) {
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(Q(request.caption));
    dialog.setLabelText(Q(request.prompt));
    dialog.setTextValue(Q(request.defaultText));
    // Cancelling gives nullopt; accepting an empty field gives an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return S(dialog.textValue());
}

std::optional<OpenFileResult> QtPrompts::AskOpenFile(const OpenFileRequest& request) {
    QFileDialog dialog(parent_, Q(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // multiSelect takes precedence over mustExist.
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                       : request.mustExist ? QFileDialog::ExistingFile
                                           : QFileDialog::AnyFile);
    QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The requested index is clamped into range: 0 becomes 1, and 9 with three filters becomes
        // 3.
        int index = std::clamp(request.filterIndex, 1, int(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    // Qt appends the default suffix when the chosen name has no extension.
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(Q(request.defaultExtension));
    ApplyFolder(dialog, request.initialFolder, request.fileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    OpenFileResult result;
    for (const QString& path : dialog.selectedFiles())
        result.paths.push_back(S(path));
    // Accepting with no selected path still counts as no answer.
    if (result.paths.empty()) return std::nullopt;
    result.filterIndex =
        filters.isEmpty() ? 1 : FilterIndexOf(filters, dialog.selectedNameFilter());
    return result;
}

std::optional<SaveFileResult> QtPrompts::AskSaveFile(const SaveFileRequest& request) {
    QFileDialog dialog(parent_, Q(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The caller asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters = QtNameFilters(request.filter);

    // The extra controls below the file list.
    auto* extra = new QWidget(&dialog);
    // The quality slider, its live value label and the progressive box sit in one row. Visibility
    // follows the chosen file type through showControls.
    auto* extraLayout = new QHBoxLayout(extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    auto* qualityLabel = new QLabel("&Quality:", extra);
    auto* quality = new QSlider(Qt::Horizontal, extra);
    quality->setObjectName(QualitySliderName);
    quality->setRange(1, 100);
    // Out-of-range qualities are clamped: 0 becomes 1, and 150 becomes 100.
    quality->setValue(std::clamp(request.quality, 1, 100));
    qualityLabel->setBuddy(quality);
    auto* qualityValue = new QLabel(QString::number(quality->value()), extra);
    QObject::connect(quality, &QSlider::valueChanged, qualityValue,
                     [qualityValue](int v) { qualityValue->setText(QString::number(v)); });
    auto* progressive = new QCheckBox("&Progressive", extra);
    progressive->setObjectName(ProgressiveBoxName);
    progressive->setChecked(request.progressive);
    extraLayout->addWidget(qualityLabel);
    extraLayout->addWidget(quality, 1);
    extraLayout->addWidget(qualityValue);
    extraLayout->addWidget(progressive);
    // Added as a new last row spanning every column, only when the dialog's layout is a
    // QGridLayout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());

    // current is the 1-based filter index and stays in step with the dialog's selection through
    // filterSelected.
    int current = filters.isEmpty() ? 1 : std::clamp(request.filterIndex, 1, int(filters.size()));
    // Asks controlsFor which controls the file type uses; without it, the default SaveControls
    // apply. The type's default extension wins over the request's.
    auto showControls = [&](int index) {
        SaveControls controls;
        if (request.controlsFor) controls = request.controlsFor(index);
        qualityLabel->setVisible(controls.quality);
        quality->setVisible(controls.quality);
        qualityValue->setVisible(controls.quality);
        progressive->setVisible(controls.progressive);
        const std::string& ext = controls.defaultExtension.empty() ? request.defaultExtension
                                                                   : controls.defaultExtension;
        dialog.setDefaultSuffix(Q(ext));
    };
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[current - 1]);
    }
    // Run once before the dialog opens, so the first filter shown already has its controls.
    showControls(current);
    ApplyFolder(dialog, request.initialFolder, request.fileName);
    // Choosing the filter already current changes nothing. Otherwise the controls are updated
    // before typeChanged is called with the new index.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& name) {
        int index = FilterIndexOf(filters, name);
        if (index == current) return;
        current = index;
        showControls(index);
        if (request.typeChanged) request.typeChanged(index);
    });

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    SaveFileResult result;
    result.path = S(files.front());
    // The index is the last current value, not read again from the dialog. Quality and progressive
    // are returned even when hidden.
    result.filterIndex = current;
    result.quality = quality->value();
    result.progressive = progressive->isChecked();
    return result;
}

std::optional<std::string> QtPrompts::AskFolder(const FolderRequest& request) {
    QFileDialog dialog(parent_, Q(request.caption));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    // The note is added below the folder list as a wrapped label, only when the dialog uses a
    // QGridLayout.
    if (!request.note.empty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* note = new QLabel(Q(request.note), &dialog);
            note->setWordWrap(true);
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (!request.initialFolder.empty()) dialog.setDirectory(Q(request.initialFolder));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList folders = dialog.selectedFiles();
    // Accepting with nothing selected counts as no answer; otherwise the first selected folder is
    // returned.
    if (folders.isEmpty()) return std::nullopt;
    return S(folders.front());
}

void QtPrompts::Beep() {
    QApplication::beep();
}

} // namespace lumora::platform
