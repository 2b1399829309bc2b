#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/studio/StudioWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PondFishItem fishItem(std::string id, std::string name, bool locked = false) {
    PondFishItem fish;
    fish.id = id;
    fish.customName = name;
    fish.displayTitle = name.empty() ? "Kohaku " + id : name;
    fish.speciesCode = 1;
    fish.generation = 2;
    fish.lengthCm = 31;
    fish.stageLabel = "Adult";
    fish.mealsCount = 14;
    fish.isLocked = locked;
    fish.sellPriceCoins = 60;
    return fish;
}

PondShopSpeciesItem species(std::int64_t code, std::int64_t price) {
    PondShopSpeciesItem item;
    item.speciesCode = code;
    item.name = "Species " + std::to_string(code);
    item.badge = "RARE";
    item.priceCoins = price;
    return item;
}

PondStateSnapshot pondWith(std::int64_t coins, std::int64_t capacity, std::vector<PondFishItem> fishes,
                           std::vector<PondShopSpeciesItem> shop = {species(5, 120)}) {
    PondStateSnapshot pond;
    pond.available = true;
    pond.pondCoins = coins;
    pond.maxCapacity = capacity;
    pond.fishCount = static_cast<std::int64_t>(fishes.size());
    pond.fishes = std::move(fishes);
    pond.shopSpecies = std::move(shop);
    applyPondRules(pond);
    return pond;
}

class PondSheet : public StudioWindowFixture {
protected:
    void SetUp() override {
        StudioWindowFixture::SetUp();
        vm.onPondFeed = [this] { sent.push_back("pondFeed"); };
        vm.onPondAdopt = [this](qint64 code) { sent.push_back("pondAdopt " + std::to_string(code)); };
        vm.onPondSell = [this](std::string id) { sent.push_back("pondSell " + id); };
        vm.onPondToggleLock = [this](std::string id) { sent.push_back("pondToggleLock " + id); };
        vm.onPondSummon = [this](std::string id) { sent.push_back("pondSummon " + id); };
        vm.onPondRename = [this](std::string id, std::string name) {
            sent.push_back("pondRename " + id + " '" + name + "'");
        };
        vm.onPondReset = [this] {
            sent.push_back(std::string("pondReset, confirmation ") +
                           (isShown(item("pondResetConfirmRow")) ? "shown" : "hidden"));
        };
        vm.selectTab(StudioTab::system);
    }

    void open(PondStateSnapshot pond) {
        vm.setPond(std::move(pond));
        present();
        vm.setShowPondSheet(true);
        ASSERT_TRUE(waitUntil([&] { return card() != nullptr && card()->opacity() > 0; }));
    }

    QQuickItem* card() const { return item("pondSheetCard"); }
    QQuickItem* fishRow(const std::string& id) const {
        return item(QString::fromStdString("pondFishRow_" + id));
    }
    QQuickItem* inRow(const std::string& id, const char* name) const {
        QQuickItem* row = fishRow(id);
        return row ? item(name, row) : nullptr;
    }
    QString titleOf(QQuickItem* button) const {
        return button ? QQmlProperty::read(button, "title").toString() : QString();
    }
    bool disabled(QQuickItem* button) const {
        return button && QQmlProperty::read(button, "isDisabled").toBool();
    }
    QQuickItem* speciesButton(std::int64_t code) const {
        return item(QString("pondSpeciesButton_%1").arg(code));
    }

    void typeText(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(&controller->window(), *c);
        }
    }

    std::vector<std::string> sent;
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::en);
};

TEST_F(PondSheet, EnableRulesFollowCoinsRoomLocksAndTheLastFish) {
    struct Case {
        const char* what;
        std::int64_t coins;
        std::int64_t capacity;
        int fishCount;
        bool firstFishLocked;
        std::int64_t speciesPrice;
        bool starterEnabled;
        std::string_view speciesTitle;
        bool speciesEnabled;
        bool releaseEnabled;
    };
    const auto& pond = strings.pond;
    const std::vector<Case> cases{
        {"one fish, 39 coins", 39, 22, 1, false, 40, false, pond.shopInsufficientButton, false, false},
        {"one fish, 40 coins", 40, 22, 1, false, 40, true, pond.shopAdoptButton, true, true},
        {"price one coin short", 39, 22, 2, false, 40, false, pond.shopInsufficientButton, false, true},
        {"two fish, no coins", 0, 22, 2, false, 40, false, pond.shopInsufficientButton, false, true},
        {"full pond, rich", 900, 2, 2, false, 40, false, pond.shopFullButton, false, true},
        {"full pond, short of coins too", 10, 2, 2, false, 40, false, pond.shopFullButton, false, true},
        {"locked fish", 900, 22, 3, true, 40, true, pond.shopAdoptButton, true, false},
    };
    present();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PondFishItem> fishes;
        for (int i = 0; i < c.fishCount; ++i) {
            fishes.push_back(fishItem("f" + std::to_string(i), "", i == 0 && c.firstFishLocked));
        }
        vm.setPond(pondWith(c.coins, c.capacity, fishes, {species(7, c.speciesPrice)}));
        vm.setShowPondSheet(true);
        ASSERT_TRUE(waitUntil([&] { return fishRow("f0") != nullptr && speciesButton(7) != nullptr; }));

        EXPECT_EQ(disabled(item("pondStarterFryButton")), !c.starterEnabled);
        EXPECT_EQ(titleOf(speciesButton(7)), platform::qtString(c.speciesTitle));
        EXPECT_EQ(disabled(speciesButton(7)), !c.speciesEnabled);
        QQuickItem* release = inRow("f0", "pondReleaseButton");
        EXPECT_EQ(disabled(release), !c.releaseEnabled);
        EXPECT_EQ(titleOf(release), c.firstFishLocked ? platform::qtString(pond.keepProtectedButton)
                                                      : platform::qtString(pond.releaseForPearlsButton(60)));
        EXPECT_EQ(titleOf(inRow("f0", "pondLockButton")),
                  platform::qtString(c.firstFishLocked ? pond.lockedButton : pond.lockButton));
        // The summon and lock buttons are never disabled.
        EXPECT_FALSE(disabled(inRow("f0", "pondSummonButton")));
        EXPECT_FALSE(disabled(inRow("f0", "pondLockButton")));
    }
}

TEST_F(PondSheet, HeaderBannerAndRosterShowThePond) {
    PondStateSnapshot pond = pondWith(12500, 22, {});
    pond.fishCount = 5; // the roster title counts the listed fish, not the engine's count
    open(pond);
    EXPECT_EQ(property("pondSummaryBadge", "text").toString(),
              platform::qtString(strings.mixer.pondSummaryBadge(5, 22, 12500)));
    EXPECT_EQ(property("pondRosterTitle", "text").toString(),
              platform::qtString(strings.pond.rosterTitle(0)));
    EXPECT_FALSE(isShown(item("pondBanner")));
    EXPECT_EQ(item("pondRosterGroup")->height(), 0);

    pond.fishes = {fishItem("a", "Mochi"), fishItem("b", "")};
    pond.statusBanner = "Welcome, Mochi!";
    vm.setPond(pond);
    ASSERT_TRUE(waitUntil([&] { return fishRow("b") != nullptr; }));
    EXPECT_TRUE(isShown(item("pondBanner")));
    EXPECT_EQ(property("pondRosterTitle", "text").toString(),
              platform::qtString(strings.pond.rosterTitle(2)));
    EXPECT_EQ(property("pondFishTitle", "text", fishRow("a")).toString(), "Mochi");
    // The banner stands above the adoption section.
    EXPECT_TRUE(waitUntil([&] {
        return item("pondBanner")->mapToScene({0, 0}).y() + item("pondBanner")->height() <
               item("pondStarterFryButton")->mapToScene({0, 0}).y();
    }));
}

TEST_F(PondSheet, EveryButtonSendsItsCommand) {
    open(pondWith(500, 22, {fishItem("a", "Mochi"), fishItem("b", "Yuzu")},
                  {species(5, 120), species(6, 80)}));
    click("pondFeedButton");
    click("pondStarterFryButton");
    click(speciesButton(6));
    click(inRow("b", "pondLockButton"));
    click(inRow("b", "pondReleaseButton"));
    click(inRow("a", "pondSummonButton"));
    EXPECT_EQ(toasts.last(), strings.toast.pondSummoned);
    const std::vector<std::string> expected{"pondFeed",         "pondAdopt 1", "pondAdopt 6",
                                            "pondToggleLock b", "pondSell b",  "pondSummon a"};
    EXPECT_EQ(sent, expected);

    // A disabled button sends nothing.
    vm.setPond(pondWith(10, 22, {fishItem("a", "Mochi")}));
    ASSERT_TRUE(waitUntil([&] { return disabled(item("pondStarterFryButton")); }));
    sent.clear();
    click("pondStarterFryButton");
    click(inRow("a", "pondReleaseButton"));
    EXPECT_TRUE(sent.empty());

    click("pondCloseButton");
    EXPECT_FALSE(vm.showPondSheet());
}

TEST_F(PondSheet, RenamingMovesBetweenFishAndSendsTheTextAsTyped) {
    open(pondWith(500, 22, {fishItem("a", "Mochi"), fishItem("b", "Yuzu"), fishItem("c", "")}));
    click(inRow("a", "pondEditButton"));
    ASSERT_TRUE(waitUntil([&] { return inRow("a", "pondNameField") != nullptr; }));
    EXPECT_EQ(property("pondNameField", "text", fishRow("a")).toString(), "Mochi");
    typeText("-chan");

    // Editing another fish drops what was typed for the first one and sends nothing.
    click(inRow("b", "pondEditButton"));
    ASSERT_TRUE(waitUntil([&] { return inRow("b", "pondNameField") != nullptr; }));
    EXPECT_EQ(inRow("a", "pondNameField"), nullptr);
    EXPECT_TRUE(isShown(inRow("a", "pondFishTitle")));
    EXPECT_EQ(property("pondNameField", "text", fishRow("b")).toString(), "Yuzu");
    QTest::keyClick(&controller->window(), Qt::Key_End);
    typeText("  ");
    QTest::keyClick(&controller->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return inRow("b", "pondNameField") == nullptr; }));

    // A fish without a nickname starts from an empty field; saving it sends the empty text.
    click(inRow("c", "pondEditButton"));
    ASSERT_TRUE(waitUntil([&] { return inRow("c", "pondSaveButton") != nullptr; }));
    EXPECT_EQ(property("pondNameField", "text", fishRow("c")).toString(), "");
    click(inRow("c", "pondSaveButton"));
    ASSERT_TRUE(waitUntil([&] { return inRow("c", "pondNameField") == nullptr; }));

    const std::vector<std::string> expected{"pondRename b 'Yuzu  '", "pondRename c ''"};
    EXPECT_EQ(sent, expected);
}

TEST_F(PondSheet, ResetAsksFirstAndClosingForgetsTheSheetsState) {
    open(pondWith(500, 22, {fishItem("a", "Mochi")}));
    click("pondResetButton");
    EXPECT_TRUE(isShown(item("pondResetConfirmRow")));
    EXPECT_FALSE(isShown(item("pondResetButton")));
    click("pondResetCancelButton");
    EXPECT_TRUE(isShown(item("pondResetButton")));
    EXPECT_TRUE(sent.empty());

    click("pondResetButton");
    click("pondResetConfirmButton");
    EXPECT_EQ(sent, std::vector<std::string>{"pondReset, confirmation hidden"});
    EXPECT_TRUE(isShown(item("pondResetButton")));

    // Closed while confirming and renaming: nothing is sent, and the next sheet starts afresh.
    sent.clear();
    click("pondResetButton");
    click(inRow("a", "pondEditButton"));
    click("pondCloseButton");
    ASSERT_TRUE(waitUntil([&] { return card() == nullptr; }));
    vm.setShowPondSheet(true);
    ASSERT_TRUE(waitUntil([&] { return fishRow("a") != nullptr; }));
    EXPECT_TRUE(isShown(item("pondResetButton")));
    EXPECT_EQ(inRow("a", "pondNameField"), nullptr);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PondSheet, UnsetCallbacksStillEndEditingAndShowTheSummonToast) {
    vm.onPondRename = nullptr;
    vm.onPondSummon = nullptr;
    open(pondWith(500, 22, {fishItem("a", "Mochi")}));
    click(inRow("a", "pondEditButton"));
    click(inRow("a", "pondSaveButton"));
    EXPECT_TRUE(waitUntil([&] { return inRow("a", "pondNameField") == nullptr; }));
    click(inRow("a", "pondSummonButton"));
    EXPECT_EQ(toasts.last(), strings.toast.pondSummoned);
    EXPECT_TRUE(sent.empty());
}

} // namespace
