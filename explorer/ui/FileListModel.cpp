/*
 * Reload copies the core's list order and builds a reverse map from record number to row, and
 * every other method translates between rows and records through these two vectors. Cell text,
 * icons, tooltips and fonts are read from the explorer's store on each request, with type icons
 * cached by icon index. Edits go to the core's RenameItem. Drags export file URLs built from the
 * raw path bytes, and drops collect the local paths, pick a target folder and hand them to onDrop.
 * Reload has to run after the core's order or record count changes, because RowOf and RecordAt
 * answer from the copied vectors.
 */
#include "explorer/ui/FileListModel.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFont>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QStyle>
#include <QUrl>

namespace lumora {

// fromUtf8 turns bytes that are not valid UTF-8 into replacement characters; the name string
// itself is left as it is.
QString DisplayText(const std::string& name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

namespace {

// A local file URL from the raw bytes of a path (any bytes survive).
QUrl UrlOf(const std::string& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

// The inverse of UrlOf: encodeName gives back the bytes that decodeName took in.
std::string PathOf(const QUrl& url) {
    return QFile::encodeName(url.toLocalFile()).toStdString();
}

} // namespace

QString CommentText(const std::string& text) {
    // Comment files written on other systems are often Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    // One invalid sequence anywhere sends the whole text to Latin-1, where each byte is one
    // character; a lone byte 0xE9 fails as UTF-8 and shows as "é".
    return utf8.hasError() ? QString::fromLatin1(text.data(), qsizetype(text.size())) : decoded;
}

FileListModel::FileListModel(TExplorer& explorer, QObject* parent)
    : QAbstractTableModel(parent), explorer_(explorer) {}

void FileListModel::Reload() {
    beginResetModel();
    order_ = explorer_.Order();
    // The map is sized to the store's record count, and records missing from the order stay -1. A
    // store of 5 records with order {3, 0} gives {1, -1, -1, 0, -1}.
    rowOfRecord_.assign(explorer_.Store().Count(), -1);
    for (size_t row = 0; row < order_.size(); ++row)
        if (order_[row] < rowOfRecord_.size()) rowOfRecord_[order_[row]] = int(row);
    endResetModel();
}

void FileListModel::RecordChanged(uint32_t record) {
    int row = RowOf(record);
    // Every column of the row, 0 to 4, is refreshed, so the decoration and the text update
    // together.
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int FileListModel::RowOf(uint32_t record) const {
    return record < rowOfRecord_.size() ? rowOfRecord_[record] : -1;
}

uint32_t FileListModel::RecordAt(int row) const {
    // A row outside the list answers record 0, the same number as the first record.
    return row >= 0 && size_t(row) < order_.size() ? order_[size_t(row)] : 0;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(order_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QIcon FileListModel::IconOf(const FileEntry& entry) const {
    // The cache is keyed by IconIndex, not by name, so every entry sharing an index gets the icon
    // built for the first one asked.
    auto found = icons_.find(entry.IconIndex);
    if (found != icons_.end()) return *found;
    QIcon icon;
    if (entry.IsFolder()) {
        icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    } else {
        static QMimeDatabase mimes;
        const QMimeType type =
            mimes.mimeTypeForFile(DisplayText(entry.RealName()), QMimeDatabase::MatchExtension);
        // The exact type's theme icon is tried first, then the generic one, then the style's plain
        // file icon.
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    icons_.insert(entry.IconIndex, icon);
    return icon;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= order_.size()) return {};
    const uint32_t record = order_[size_t(index.row())];
    // A record past the store count, left over from before a Reload, gives an empty cell.
    if (record >= explorer_.Store().Count()) return {};
    if (role == RecordRole) return QVariant::fromValue(record);
    const FileEntry e = explorer_.Store().Read(record);
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case 0:
            return DisplayText(e.DisplayName);
        case 1:
            return QString::fromStdString(SizeText(e)).trimmed();
        case 2:
            return QString::fromStdString(DateText(e));
        case 3:
            return QString::fromStdString(explorer_.Dimensions(record));
        case 4:
            return CommentText(explorer_.Comment(record));
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && column == 0) {
        // In the thumbnail view, when thumbnailOf is set, the decoration is always its pixmap,
        // even a null one, never the type icon.
        if (thumbnails_ && thumbnailOf) return thumbnailOf(record);
        return IconOf(e);
    }
    if (role == Qt::TextAlignmentRole && column >= 1 && column <= 3)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == 0) return DisplayText(e.RealName());
    if (role == Qt::FontRole && column == 0 && explorer_.UnderlineItems()) {
        QFont font;
        font.setUnderline(true);
        return font;
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const names[] = {"Name", "Size", "Date", "Dimensions", "Comment"};
    if (orientation != Qt::Horizontal || section < 0 || section > 4) return {};
    if (role == Qt::DisplayRole) return QString(names[section]);
    if (role == Qt::TextAlignmentRole && section >= 1 && section <= 3)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // An invalid index is the empty area of the list, and it accepts drops into the current
    // folder.
    if (!index.isValid()) return f | Qt::ItemIsDropEnabled;
    f |= Qt::ItemIsDragEnabled;
    if (index.column() == 0) f |= Qt::ItemIsEditable;
    const uint32_t record = RecordAt(index.row());
    // The count check comes before IsFolder because RecordAt and the order can give numbers the
    // store does not hold.
    if (record < explorer_.Store().Count() && explorer_.Store().IsFolder(record))
        f |= Qt::ItemIsDropEnabled;
    return f;
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0) return false;
    const QString text = value.toString();
    // An empty name is refused without calling the core.
    if (text.isEmpty()) return false;
    const bool renamed = explorer_.RenameItem(RecordAt(index.row()), text.toStdString());
    if (renamed) emit dataChanged(index, index);
    return renamed;
}

QStringList FileListModel::mimeTypes() const {
    return {"text/uri-list"};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    QList<int> rows;
    for (const QModelIndex& i : indexes) {
        // Views pass one index per selected cell, so a row in the details view arrives five times;
        // rows keeps one URL per row.
        if (rows.contains(i.row())) continue;
        rows.append(i.row());
        urls.append(UrlOf(explorer_.PathOf(RecordAt(i.row()))));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions FileListModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions FileListModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool FileListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex&) const {
    return data && data->hasUrls();
}

bool FileListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                 const QModelIndex& parent) {
    if (!data || !data->hasUrls()) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(PathOf(url));
    if (paths.empty()) return false;
    std::string target = explorer_.Folder();
    if (parent.isValid()) {
        const uint32_t record = RecordAt(parent.row());
        // Dropping on a file item rather than a folder keeps the current folder as the target.
        if (explorer_.Store().IsFolder(record)) target = explorer_.PathOf(record) + "/";
    }
    // Items of this list let go over the list itself: nothing to do.
    bool allHere = target == explorer_.Folder();
    for (const auto& p : paths)
        allHere = allHere && ParentFolder(p) == target;
    if (allHere) return false;
    // Any action other than CopyAction is passed on as a move.
    if (onDrop) onDrop(paths, target, action != Qt::CopyAction);
    // The files were placed by the drop itself; the view removes nothing.
    return false;
}

} // namespace lumora
