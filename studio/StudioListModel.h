#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// A list of records for QML: one row a record, one role a field. Main thread only.
class StudioListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are the view model's.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// The rows are the records last set; each role reads one field of a row's record.
template <typename Record> class StudioRecordListModel final : public StudioListModel {
public:
    struct Role {
        QByteArray name;
        std::function<QVariant(const Record&)> value;
    };

    explicit StudioRecordListModel(std::vector<Role> roles, QObject* parent = nullptr)
        : StudioListModel(parent), roles_(std::move(roles)) {}

    const std::vector<Record>& records() const { return records_; }

    // Keeps the rows when only their fields change, so the views keep their delegates, and tells the
    // views of the rows whose roles read otherwise now; a different number of rows resets the model.
    void setRecords(std::vector<Record> records) {
        if (records.size() != records_.size()) {
            beginResetModel();
            records_ = std::move(records);
            endResetModel();
            Q_EMIT countChanged();
            return;
        }
        const std::vector<Record> old = std::exchange(records_, std::move(records));
        for (std::size_t row = 0; row < records_.size(); ++row) {
            if (!readsTheSame(old[row], records_[row])) {
                const QModelIndex changed = index(static_cast<int>(row));
                Q_EMIT dataChanged(changed, changed);
            }
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int field = role - Qt::UserRole;
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
            field < 0 || field >= static_cast<int>(roles_.size())) {
            return {};
        }
        return roles_[static_cast<std::size_t>(field)].value(records_[static_cast<std::size_t>(index.row())]);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (std::size_t i = 0; i < roles_.size(); ++i) {
            names.insert(Qt::UserRole + static_cast<int>(i), roles_[i].name);
        }
        return names;
    }

private:
    bool readsTheSame(const Record& a, const Record& b) const {
        return std::all_of(roles_.begin(), roles_.end(),
                           [&](const Role& role) { return role.value(a) == role.value(b); });
    }

    std::vector<Role> roles_;
    std::vector<Record> records_;
};
