#pragma once

#include "shared/link/PondStateSnapshot.h"
#include "studio/StudioListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The view model's pond as QML reads it: the engine's last pond snapshot, its fish and its shop as
// list models whose roles are the records' fields (a record's `id` as "fishId"). Main thread only.
class StudioPondModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pond is the view model's.")
    // 64-bit integers reach QML as numbers.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(double pondCoins READ pondCoins NOTIFY changed)
    Q_PROPERTY(double fishCount READ fishCount NOTIFY changed)
    Q_PROPERTY(double maxCapacity READ maxCapacity NOTIFY changed)
    Q_PROPERTY(QString statusBanner READ statusBanner NOTIFY changed)
    Q_PROPERTY(bool isFull READ isFull NOTIFY changed)
    Q_PROPERTY(bool canAdoptStarterFry READ canAdoptStarterFry NOTIFY changed)
    Q_PROPERTY(StudioListModel* fishes READ fishes CONSTANT)
    Q_PROPERTY(StudioListModel* shopSpecies READ shopSpecies CONSTANT)

public:
    explicit StudioPondModel(QObject* parent = nullptr);

    const PondStateSnapshot& snapshot() const { return snapshot_; }
    // Notifies `changed` also when the pond is unchanged; the lists change only where their records do.
    void setSnapshot(PondStateSnapshot value);

    bool available() const { return snapshot_.available; }
    double pondCoins() const { return static_cast<double>(snapshot_.pondCoins); }
    double fishCount() const { return static_cast<double>(snapshot_.fishCount); }
    double maxCapacity() const { return static_cast<double>(snapshot_.maxCapacity); }
    QString statusBanner() const { return QString::fromStdString(snapshot_.statusBanner); }
    bool isFull() const { return snapshot_.isFull; }
    bool canAdoptStarterFry() const { return snapshot_.canAdoptStarterFry; }
    StudioListModel* fishes() { return &fishes_; }
    StudioListModel* shopSpecies() { return &shopSpecies_; }

signals:
    void changed();

private:
    PondStateSnapshot snapshot_;
    StudioRecordListModel<PondFishItem> fishes_;
    StudioRecordListModel<PondShopSpeciesItem> shopSpecies_;
};
