/*
 * Feeds one pond snapshot to QML through two list models and a set of plain properties. The role
 * tables built here say how each record field becomes a QVariant, and the constructor hands them
 * to the lists, which keep them for good. Each new snapshot goes to the lists first and then
 * replaces the stored one.
 */
#include "studio/StudioPondModel.h"

namespace {

QVariant text(const std::string& value) {
    return QString::fromStdString(value);
}

// QML numbers are doubles; whole numbers up to 2^53 pass through exactly.
QVariant number(std::int64_t value) {
    return static_cast<double>(value);
}

// A role's number is Qt::UserRole plus its place in this list, so "varietyName", the fourth entry,
// is Qt::UserRole + 3. Inserting an entry shifts the numbers after it, while the names stay.
std::vector<StudioRecordListModel<PondFishItem>::Role> fishRoles() {
    using F = const PondFishItem&;
    return {
        {"fishId", [](F f) { return text(f.id); }},
        {"customName", [](F f) { return text(f.customName); }},
        {"displayTitle", [](F f) { return text(f.displayTitle); }},
        {"varietyName", [](F f) { return text(f.varietyName); }},
        {"speciesCode", [](F f) { return number(f.speciesCode); }},
        {"generation", [](F f) { return number(f.generation); }},
        {"lengthCm", [](F f) { return number(f.lengthCm); }},
        {"stageLabel", [](F f) { return text(f.stageLabel); }},
        {"mealsCount", [](F f) { return number(f.mealsCount); }},
        {"trust", [](F f) { return QVariant(static_cast<double>(f.trust)); }},
        {"trustLabel", [](F f) { return text(f.trustLabel); }},
        {"isFollowingParent", [](F f) { return QVariant(f.isFollowingParent); }},
        {"isLocked", [](F f) { return QVariant(f.isLocked); }},
        {"sellPriceCoins", [](F f) { return number(f.sellPriceCoins); }},
        {"sizeScale", [](F f) { return QVariant(static_cast<double>(f.sizeScale)); }},
        {"isReleasable", [](F f) { return QVariant(f.isReleasable); }},
    };
}

std::vector<StudioRecordListModel<PondShopSpeciesItem>::Role> shopRoles() {
    using S = const PondShopSpeciesItem&;
    return {
        {"speciesCode", [](S s) { return number(s.speciesCode); }},
        {"name", [](S s) { return text(s.name); }},
        {"badge", [](S s) { return text(s.badge); }},
        {"subtitle", [](S s) { return text(s.subtitle); }},
        {"priceCoins", [](S s) { return number(s.priceCoins); }},
        {"maxCm", [](S s) { return number(s.maxCm); }},
        {"isAffordable", [](S s) { return QVariant(s.isAffordable); }},
    };
}

} // namespace

StudioPondModel::StudioPondModel(QObject* parent)
    : QObject(parent), fishes_(fishRoles(), this), shopSpecies_(shopRoles(), this) {}

// The lists take copies, so they must be filled before `value` is moved from. Their own signals
// fire while snapshot_ is still the old one; `changed` comes last, when lists and properties
// agree.
void StudioPondModel::setSnapshot(PondStateSnapshot value) {
    fishes_.setRecords(value.fishes);
    shopSpecies_.setRecords(value.shopSpecies);
    snapshot_ = std::move(value);
    emit changed();
}
