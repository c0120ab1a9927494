// The explorer's list as a Qt model: one row per listed item in list order,
// the columns "Name", "Size", "Date", "Dimensions", "Comment". Names are
// edited in place (the core renames), items are dragged out as file URLs,
// and files dropped on the list or on a folder item are copied or moved.
#pragma once

#include "explorer/Explorer.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPixmap>

#include <functional>

namespace lumora {

class FileListModel : public QAbstractTableModel {
public:
    static constexpr int RecordRole = Qt::UserRole + 1;

    FileListModel(TExplorer& explorer, QObject* parent = nullptr);

    // The list changed in the core: show it again.
    void Reload();
    // One record changed (a thumbnail arrived).
    void RecordChanged(uint32_t record);
    int RowOf(uint32_t record) const;
    uint32_t RecordAt(int row) const;

    // The thumbnail view: the decoration is the item's picture, given by
    // thumbnailOf (a null pixmap while it is not there).
    void SetThumbnails(bool on) {
        thumbnails_ = on;
        Reload();
    }
    std::function<QPixmap(uint32_t record)> thumbnailOf;
    // Called when a drop has run (the view shows the refreshed list).
    std::function<void(const std::vector<std::string>& paths, const std::string& target, bool move)>
        onDrop;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QIcon IconOf(const FileEntry& entry) const;

    TExplorer& explorer_;
    std::vector<uint32_t> order_;
    std::vector<int> rowOfRecord_;
    bool thumbnails_ = false;
    mutable QHash<int, QIcon> icons_;
};

// Shows a name as text: UTF-8, with bytes that are not UTF-8 kept as
// replacement characters (the record keeps the real bytes).
QString DisplayText(const std::string& name);
// Shows a comment: UTF-8, or Latin-1 when it is not valid UTF-8.
QString CommentText(const std::string& text);

} // namespace lumora
