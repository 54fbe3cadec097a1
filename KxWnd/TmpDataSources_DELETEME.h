/*
 * Two in-memory classes: a named data source with an ordered list of column names, and a
 * collection that owns such sources through unique_ptr and hands them out by index.
 */
#pragma once
// TEMPORARY stand-in for the data-source classes of untKXItem.h until that unit is on main.
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TKxDataSource {
public:
    explicit TKxDataSource(QByteArray name)
        : Name(std::move(name)) {}
    void AddColumn(const QByteArray& column) { Columns.append(column); }
    QByteArray GetColumn(std::int32_t index) const { return Columns.at(index); }
    std::int32_t ColumnCount() const { return static_cast<std::int32_t>(Columns.size()); }

    QByteArray Name;
    QList<QByteArray> Columns;
};

class TKxDataSources {
public:
    // Each source is held by unique_ptr, so the reference returned here stays valid when later
    // Adds grow the vector.
    TKxDataSource& Add(const QByteArray& name) {
        list_.push_back(std::make_unique<TKxDataSource>(name));
        return *list_.back();
    }
    // vector::at throws std::out_of_range for a bad index; a negative index is converted to a huge
    // size_t and fails the same way.
    TKxDataSource& Items(std::int32_t index) const { return *list_.at(static_cast<std::size_t>(index)); }
    std::int32_t Count() const { return static_cast<std::int32_t>(list_.size()); }

private:
    std::vector<std::unique_ptr<TKxDataSource>> list_;
};
