#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/scene/KoiPondFile.h"
#include "shared/scene/PondSaveWorker.h"
#include "shared/scene/SceneSimulation.h"

// One screen's stage as the shared pond sees it. The engine's stage controller implements it; tests use
// headless stages. Main thread.
class PondStage {
public:
    virtual ~PondStage() = default;
    virtual SceneSimulation& simulation() = 0;
    virtual int screenIndex() const = 0;
    // Horizontal centre of the stage's screen frame, in points.
    virtual double screenCenterX() const = 0;
    // The stage's window is occluded or fully covered by desktop windows.
    virtual bool isPictureHidden() const = 0;
    // Bounds of the stage's view (width, height).
    virtual SceneFloat2 viewSize() const = 0;
};

// One pond across every screen that shows the active theme's pond: the fish are dealt out over the
// screens, coins and counters are pond-wide, koi cross between neighbours, and one file holds the pond.
// Main thread; the handlers it installs in the scenes hold it weakly. The pond's file is written, and
// with a reply poster also read, by its own writer thread, one job after the other.
class SharedPond {
public:
    // Runs `reply` later on the pond's thread; called on the writer thread, so it must be thread-safe
    // (the engine queues it on its main thread).
    using ReplyPoster = std::function<void(std::function<void()> reply)>;
    // The engine's stage list, in the order the stages were built.
    using StageList = std::function<std::vector<PondStage*>()>;
    // The active theme's cartridge, none when no theme is available.
    using ActiveCartridge = std::function<std::optional<ThemeCartridge>()>;

    SharedPond(StageList stages, ActiveCartridge activeCartridge);
    ~SharedPond();
    SharedPond(const SharedPond&) = delete;
    SharedPond& operator=(const SharedPond&) = delete;

    std::vector<PondStage*> pondStages() const;
    static int totalKoiCount(int start, const std::vector<PondStage*>& stages);
    // Pond-wide fish count an adoption is checked against.
    int pondFishCount() const;

    // With a poster, configure and reset read and write the file on the writer and finish in a reply;
    // without one they have finished when they return.
    void setReplyPoster(ReplyPoster post) { post_ = std::move(post); }

    // Takes the active theme's pond file and deals its fish out over the stages, once every save
    // handed to the writer before has landed; `done` runs when the fish are dealt out.
    void configureSharedPond(std::function<void()> done = nullptr);
    // Saves wait while a configure or a reset is on the writer: what they hold is about to be replaced
    // by the file's pond.
    bool isConfiguring() const { return configuring_ > 0; }
    void saveSharedPond(bool force);
    // Waits until every save handed to the pond's writer so far is on disk (or has failed).
    void waitForSaves() const { writer_.flush(); }
    void refreshPondBanner();
    void updatePondPortals();
    void attractNeighbourKoi(int screenIndex);
    // The studio's pond reset with a shared pond: the writer puts a starter pond in the file after every
    // save handed to it before, the pond is dealt out again and every pond stage shows the reset's banner
    // (or, when the file could not be written, the failure's). `done` gets whether it was written.
    void resetSharedPond(std::function<void(bool written)> done = nullptr);

    std::string sharedPondThemeId;
    int sharedPondCoins = 120;
    int sharedPondUserFeeds = 0;
    int sharedPondBirths = 0;
    int sharedPondCapacity = 22;
    std::string sharedPondBanner;
    bool sharedPondDirty = false;
    std::vector<KoiSavedFish> parkedPondFishes;

private:
    // What the writer read of the pond's file (and, for a reset, whether the starter went in first).
    struct LoadedPond {
        KoiPondFile::PondFileLock lock; // taken on the writer when the pond had none
        bool tookLock = false;
        bool starterWritten = false;
        KoiPondSaveData pond;
    };
    void startConfigure(bool starter, std::function<void(bool written)> done);
    static LoadedPond loadOnWriter(const std::string& pondId, bool holdsLock, bool starter);
    // Deals a pond read by the writer out over the stages.
    void applyLoadedPond(LoadedPond& loaded);
    // Stages showing the pond of that id with fish, left to right.
    std::vector<PondStage*> stagesOfPond(const std::string& pondId) const;
    // A scene of the shared pond is on a screen, with or without fish.
    bool pondIsShown() const;
    void installHandlers(PondStage& stage);
    int slotOfScreen(int screenIndex) const;
    void koiExited(int screenIndex, int side, const SceneSimulation::KoiTransferPacket& packet);
    int parentSide(int screenIndex, const std::string& fishId) const;
    std::optional<int> birthRequested();

    StageList stages_;
    ActiveCartridge activeCartridge_;
    KoiPondFile::PondFileLock lock_;
    std::string lockId_;
    // Writes the shared pond's file off the caller's thread.
    mutable PondSaveWorker writer_{0, 0};
    std::uint64_t seenWriteFailures_ = 0;
    ReplyPoster post_;
    int configuring_ = 0;
    // The newest configure; an older one's reply only finishes its caller.
    std::uint64_t configureGeneration_ = 0;
    std::shared_ptr<SharedPond*> lifeToken_;
};
