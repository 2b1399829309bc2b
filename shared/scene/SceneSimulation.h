#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/MusicRealtimeSpectrumSample.h"
#include "shared/records/PondShopSpeciesItem.h"
#include "shared/scene/BgUniforms.h"
#include "shared/scene/CoverUvMapping.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/KoiPondFile.h"
#include "shared/scene/KoiPondSaveData.h"
#include "shared/scene/KoiState.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/scene/PondSaveWorker.h"
#include "shared/scene/SceneRandomSource.h"
#include "shared/scene/SceneScript.h"
#include "shared/scene/SceneVector.h"
#include "shared/themes/ThemeCartridge.h"

// One entry of the ripple ring; nx, ny screen-normalised.
struct RippleSlot {
    float nx = 0.5f;
    float ny = 0.25f;
    double startSimTime = -100;
    float strength = 0;
};

// One entry of the koi-bite ring, in lake UV.
struct KoiBiteSlot {
    float u = 0.5f;
    float v = 0.22f;
    double startSimTime = -100;
    float sizeScale = 0;
};

// What the scene needs from its surroundings. Every member is optional; the defaults are the
// product's: the system random generator, the monotonic clock, no GPU resources, no scripting.
struct SceneEnvironment {
    std::shared_ptr<SceneRandomSource> random;
    // System uptime in seconds (steady clock).
    std::function<double()> uptimeSeconds;
    // Set when shared GPU resources exist: true when that shader file failed to build.
    std::function<bool(const std::filesystem::path& shader)> isFallbackCustomShader;
    // Starts the theme's script; unset means themes run without scripts.
    SceneScriptFactory makeScript;
    // The scene is made off the main thread: its script's source is read with it, and the script
    // starts on the main thread with startScript().
    bool scriptStartsLater = false;
    // Seconds since 1970 (system clock by default); birth times and fish ids.
    std::function<double()> wallClockSeconds;
};

// The uniforms of one frame: the background block followed by the particle block.
struct SceneFrameUniforms {
    BgUniforms bg;
    ParticleUniforms particles;
};

static_assert(offsetof(SceneFrameUniforms, particles) == sizeof(BgUniforms));
static_assert(sizeof(SceneFrameUniforms) == sizeof(BgUniforms) + sizeof(ParticleUniforms));

// The animated scene of one screen. Main thread only: construction, configure, step, the inputs
// and every stored callback run on the main thread; callbacks are called synchronously. A scene whose
// environment starts its script later may be made on another thread (its pond file is read there),
// then handed to the main thread before anything else uses it; startScript() is the first call there.
class SceneSimulation {
public:
    struct AudioEvent {
        std::string type;
        double nx = 0;
        double ny = 0;
        double value = 0;
        bool isDrag = false;
    };
    // A koi in transit to a neighbouring screen; defined below the class.
    struct KoiTransferPacket;
    using KoiSavedFish = ::KoiSavedFish;
    using KoiPondSaveData = ::KoiPondSaveData;
    // One fish as the studio's pond sheet lists it.
    struct KoiRosterEntry {
        std::string id;
        std::string customName;
        std::string displayTitle;
        std::string varietyName;
        int speciesCode = 1;
        int generation = 1;
        int lengthCm = 8;
        std::string stageLabel;
        int mealsCount = 0;
        float trust = 0;
        std::string trustLabel;
        bool isFollowingParent = false;
        bool isLocked = false;
        int sellPriceCoins = 15;
        float sizeScale = 0;
    };

    SceneSimulation(const ThemeCartridge& cartridge, bool isReadOnlyPreview, bool allowInitialDiskWrite,
                    SceneEnvironment environment = {});
    ~SceneSimulation();
    SceneSimulation(const SceneSimulation&) = delete;
    SceneSimulation& operator=(const SceneSimulation&) = delete;

    // Applies a theme; keeps the clock, ripples, trail, pointer and music state.
    void configure(const ThemeCartridge& cartridge);
    // A scene made to start its script later: starts it now, from the source read when it was made.
    void startScript();

    // Advances one drawn frame; leaves gpuInstances and koiGpuInstances filled. Allocates nothing.
    SceneFrameUniforms step(float dt, float viewWidth, float viewHeight);

    // Ripple ring and helpers of the frame step.
    void addRipple(bool markInteraction, float nx, float ny, float strength);
    float clampFocusY(float y) const;

    // Mapping between screen-normalised points and lake UV.
    CoverUvMapping coverMapping(float viewWidth, float viewHeight) const;
    SceneFloat2 screenToLakeUV(float nx, float ny, float viewWidth, float viewHeight) const;
    SceneFloat2 lakeUVToScreen(float u, float v, float viewWidth, float viewHeight) const;
    float shaderTime() const;
    SceneFloat2 surfaceFlow(float x, float depth, float shapedDepth, float time, float audioEnergy,
                            float wind) const;
    float effectiveTexWidth() const;
    float effectiveTexHeight() const;

    // Inputs between frames.
    void handlePointer(bool isDown, std::string_view kind, float nx, float ny, float viewWidth,
                       float viewHeight);
    void triggerEffect(std::string_view name, float viewWidth, float viewHeight);
    void triggerWindGust();
    void applyMusicNote(bool applyRipple, float nx, float ny, float strength);
    void applyPhotoFraming(float horizonUv, float focalX);

    // Script actions (also reached through the handlers given to the script).
    void scriptSetCustom(int slot, float x, float y, float z, float w);
    void scriptTriggerRipple(float nx, float ny, float strength);
    void scriptSpawnParticles(int count, float x, float y, float spreadX, float spreadY, float strength);
    void scriptPlaySound(const std::string& kind, float nx, float ny, float value, bool drag);

    // Particle pools.
    struct ParticleBudget {
        int sky = 0, water = 0, breeze = 0, pellets = 0;
    };
    static ParticleBudget splitParticleBudget(std::int64_t sky, std::int64_t water, std::int64_t breeze,
                                              bool hasPellets, bool moonStage);
    static float normalizeParticleSize(float size);
    void spawnSkyParticle(int index, std::optional<float> u, std::optional<float> v,
                          std::optional<float> size, bool isRespawn);
    void spawnWaterParticle(int index, std::optional<float> u, std::optional<float> v,
                            std::optional<float> size, bool isRespawn);
    void spawnBreezeBurst(int count, float u, float v, float spreadU, float spreadV, float wind);
    void pushParticles(float centerU, float centerV, float radius, float strength);

    // Food pellets.
    void spawnFoodPellets(int count, float u, float v, float viewWidth, float viewHeight);
    void dropFoodPellets();

    // Koi helpers used by the inputs and the pellets.
    float koiVerticalStretch(float v) const;
    float koiDepthScale(float v) const;
    void setupKoiSchool(int requestedCount);
    void startleKoi(KoiState& fish, float bearing, float waterLine, float depthFactor, float scale);
    void pickKoiWanderGoal(KoiState& fish, float leftU, float rightU);
    void updateKoiSpine(KoiState& fish, float bodyLength, float aspect, float stretch, float dt) const;
    std::optional<int> indexOfKoi(std::string_view id) const;

    // Pond file (support folder).
    static std::filesystem::path pondSaveDirectory();
    static std::filesystem::path pondSaveURL(std::string_view pondId);
    static KoiPondSaveData makeStarterPond();
    KoiPondSaveData loadPond(std::string_view pondId, bool allowWrite) const;
    KoiSavedFish makeSavedFish(const KoiState& fish, std::optional<int> preferredScreenSlot) const;
    KoiState makeKoiState(const KoiSavedFish& saved, int index, int count);
    // Saves the scene's pond: forced by pond actions and births, unforced by the autosave. The pond is
    // handed to the scene's pond writer, which writes it on its own thread; nothing here waits.
    void savePond(bool force);
    // Waits until every pond save handed over so far is on disk (or has failed).
    void waitForPondSaves() const;
    void fillPondSave(PondSaveWorker::Save& save, double now) const;
    // Gives up this scene's claim on its pond file (a coordinated pond's file belongs to the shared pond).
    void releasePondFileOwnership();
    bool ownsPondFile() const { return pondFileLock_.held(); }

    // Shared pond and portals.
    void applySharedPond(const std::vector<KoiSavedFish>& fishes, int coins, int feeds, int births,
                         int capacity);
    void receiveTransferredKoi(const KoiTransferPacket& packet, int side, float viewWidth, float viewHeight);
    void steerKoiTowardPortal(int direction, int count);

    // Pond economy; banners in pondStatusBanner.
    static std::vector<PondShopSpeciesItem> pondShopSpecies();
    bool adoptKoi(int speciesCode, std::optional<int> pondFishCount = std::nullopt);
    bool releaseKoiForCoins(std::string_view id);
    void toggleKoiLock(std::string_view id);
    void renameKoi(std::string_view id, std::string_view name);
    void summonKoi(std::string_view id);
    void resetPond();
    void setPondStats(int coins, int feeds, int births, std::optional<std::string> banner);

    // Roster, largest fish first.
    std::vector<KoiRosterEntry> koiRosterEntries() const;
    KoiRosterEntry makeRosterEntry(const KoiState& fish) const;
    float randomKoiGeneticMax(int speciesCode);

    // Births (frame step only).
    bool updateBirths(int parentIndex);

    // --- Theme and flags
    ThemeCartridge cartridge;
    bool isReadOnlyPreview = false;
    bool allowInitialDiskWrite = false;
    bool customShaderActive = false;
    bool hasSwayingSakuraTree = false;
    bool isMoonSakuraStage = false;
    std::unique_ptr<SceneScript> sandbox;

    // --- Settings pushed by the owner
    float qualityDetail = 1;
    int presetIndex = 0;
    bool isRaining = true;
    float rainRippleStrength = 1;
    float petalSizeScale = 1;
    bool particlesVisible = true;
    float displayInchScale = 1;
    float koiScreenScale = 1;
    bool isNonRetinaLargeDisplay = false;
    bool wavePulseModeEnabled = false;

    // --- Clock
    double simTimeSec = 0;
    SceneFloat2 lastScreenSize{1920, 1080};

    // --- Weather and wind
    float rainIntensity = 1;
    float windGust = 0;

    // --- Pointer
    SceneFloat2 rawMouse{0.5f, 0.35f};
    SceneFloat2 prevPointer{0.5f, 0.35f};
    SceneFloat2 parallax{0.5f, 0.35f};
    float pointerVelocity = 0;
    bool isPointerDown = false;
    bool pointerInsideStage = false;
    double lastDragNoteStamp = 0;
    std::array<SceneFloat3, 6> trailNodes{};

    // --- Music reaction
    std::function<MusicRealtimeSpectrumSample()> musicSpectrumProvider;
    double lastMusicKickSimTime = -10;
    double lastMusicPetalSpawnSimTime = -10;
    float musicOnsetDensity = 0;
    SceneFloat2 musicFocusPos{0.5f, 0.22f};
    SceneFloat2 musicFocusTarget{0.5f, 0.22f};
    SceneFloat4 musicLowBands, musicHighBands, musicLowTarget, musicHighTarget;
    float musicSwellPhase = 0, musicSwellAmp = 0, musicSwellTarget = 0;
    float musicShimmerSparkle = 0, musicShimmerTarget = 0;
    float audioEnergyTarget = 0, audioEnergy = 0;
    double nextAutoWaveDropSimTime = 1.25;
    int autoWavePhase = 0;

    // --- Moon and idle
    double moonPulseStartSimTime = -100;
    float moonPulseAmp = 0;
    double lastInteractiveSimTime = -10;
    bool isCalmIdle = true;

    // --- Ripples
    static constexpr int maxRipples = 16;
    std::array<RippleSlot, maxRipples> rippleRing{};
    int rippleCursor = 0;
    std::vector<SceneFloat4> activeRipplesScratch;

    // --- Script parameters
    std::array<SceneFloat4, 8> customParams{};

    // --- Water interaction
    float waterHoldDuration = 0;
    double nextHoldPelletSimTime = 0;
    double lastWaterClickSimTime = -10;
    SceneFloat2 lastWaterClickPos{0.5f, 0.25f};
    float waterCalmHoverTime = 0;

    // --- Particles
    int skyAmbientCount = 26;
    int waterAmbientCount = 42;
    int ambientCount = 68;
    int breezeExtraCount = 22;
    int pelletPoolCount = 0;
    int pelletStartIdx = 90;
    int totalParticles = 90;
    int pelletCursor = 0;
    int breezeCursor = 0;
    bool hasActivePellets = false;
    std::vector<float> pLakeU, pLakeV, pVelU, pVelV, pDepth, pBaseFall, pFlutterFreq, pSwoopAmp, pRestAngle,
        pBankAmp;
    std::vector<std::uint8_t> pSpinMode;
    std::vector<float> pRollOffset, pTargetWaterV, pNormSize, pRot, pRotSpeed, pLife, pMaxAge, pAge, pState,
        pSkyVariant, pWaterVariant, pPhase;
    std::vector<SceneFloat3> pColor;
    std::vector<ParticleInstanceGPU> gpuInstances;
    std::vector<int> petalClaimedByKoi;
    std::vector<float> petalSuctionScale;

    // --- Koi
    int maxKoiCapacity = 0;
    int koiCount = 0;
    std::vector<KoiState> koiSchool;
    float pondSparTimer = 4.2f;
    float pondSchoolTimer = 3.0f;
    float pondStartleTimer = 9.5f;
    std::vector<KoiInstanceGPU> koiGpuInstances;
    std::vector<int> koiSortOrder;
    static constexpr int maxKoiBites = 16;
    std::array<KoiBiteSlot, maxKoiBites> koiBiteRing{};
    int koiBiteCursor = 0;
    std::vector<SceneFloat4> activeKoiBitesScratch;

    // --- Pond
    int pondCoins = 120;
    std::string pondStatusBanner;
    int totalUserFeedsCount = 0;
    int totalPondBirthsCount = 0;
    float pondBreedingMeter = 0;
    double lastBirthSimTime = -100;
    bool koiSaveDirty = false;
    double lastKoiAutoSaveSimTime = 0;

    // --- Shared pond across screens
    bool isCoordinatedMultiStagePond = false;
    int stageSlotIndex = 0;
    bool hasLeftPondPortal = false;
    bool hasRightPondPortal = false;

    // --- Stored callbacks (main thread; each holds its target weakly)
    std::function<void(const AudioEvent&)> onAudioEvent;
    std::function<void(int side, const KoiTransferPacket& packet)> onKoiExitedScreen;
    std::function<void(int delta)> onPondCoinsDelta;
    std::function<void()> onPondFeedIncremented;
    std::function<std::optional<int>()> onPondBirthRequested;
    std::function<void(bool force)> onPondSaveRequested;
    std::function<int(const std::string& fishId)> externalParentPortalLookup;

private:
    // Values of one frame shared by the phases.
    struct Frame {
        float dt = 1.0f / 60;
        float t = 0;
        float width = 1, height = 1;
        float H = -0.1f;
        float dir = 1;
        float aspect = 1;
        float ambientDrift = 0;
        CoverUvMapping mapping;
        bool trailFlag = false;
        bool moonPulseLive = false;
        // r^dt, computed once per frame.
        float pow012 = 1, pow015 = 1, pow02 = 1, pow0015 = 1, pow04 = 1;
    };

    // Frame phases.
    void easeAndDecay(const Frame& f);
    void takeSpectrum(const Frame& f);
    void runAutoWaveDrops(const Frame& f);
    void smoothTowardTargets(const Frame& f);
    bool updateTrail(const Frame& f);
    void collectActiveRipples(const Frame& f);
    void updateCalmIdle(const Frame& f);
    void updateWaterHold(const Frame& f);
    void stepParticles(const Frame& f);
    void stepPellet(int i, const Frame& f, SceneFloat2& offset);
    void writeInstance(int i, const Frame& f, float fx, float fy, SceneFloat2 offset);
    void flyParticle(int i, bool ambient, const Frame& f, float& fx, float& fy);
    void floatParticle(int i, bool ambient, bool waterSlot, const Frame& f, SceneFloat2& offset);
    void respawnAmbient(int i);
    SceneFrameUniforms packUniforms(const Frame& f);
    void packCustomUniforms(BgUniforms& bg, const SceneFloat4& koiVector) const;

    // Koi phase.
    struct KoiFrame {
        float dt = 0, t = 0, H = -0.1f, aspect = 1;
        float leftU = 0, rightU = 1, Wp = 1, sx = 1;
        CoverUvMapping mapping;
        float width = 1, height = 1;
        int adults = 0;
        int preferredParent = -1;
        // r^dt of the koi rules, once per frame.
        float p032 = 1, p038 = 1, p047 = 1, p056 = 1, p014 = 1, p0045 = 1, p0032 = 1, p066 = 1, p048 = 1,
              p057 = 1, p0014 = 1, p0038 = 1, p035 = 1, p0001 = 1, p005 = 1, p004 = 1;
    };
    struct PendingExit {
        int index = 0;
        int side = 0;
    };
    void stepKoiPhase(const Frame& f);
    void recoverPetalSuction(const Frame& f);
    void runPondEvents(KoiFrame& k);
    void koiTurn(int i, KoiState& fish, KoiFrame& k);
    bool feedKoi(int i, KoiState& fish, KoiFrame& k, float base, float floorDepth, float b, float stretch,
                 float near, SceneFloat2& goal);
    void biteTurn(int i, KoiState& fish, KoiFrame& k, float base, float floorDepth, float b, float stretch,
                  float depthScale);
    void eatMeal(int i, KoiState& fish, KoiFrame& k, float mouthU, float mouthV);
    void moodRule(int i, KoiState& fish, KoiFrame& k, float base, float floorDepth, float stretch, float near,
                  SceneFloat2& goal);
    void calmRules(int i, KoiState& fish, KoiFrame& k, float base, float floorDepth, float stretch,
                   float near, SceneFloat2& goal);
    bool neighbourPass(int i, KoiState& fish, KoiFrame& k, float floorDepth, float stretch, SceneFloat2& sep);
    void releaseClaim(int i, KoiState& fish);
    void carryOutExits();
    void removeKoiAt(int index);
    void runBirthTrigger(KoiFrame& k);
    void collectLiveBites(const KoiFrame& k);
    void writeKoiRecords(const KoiFrame& k);
    KoiTransferPacket makeTransferPacket(const KoiState& fish, float H) const;
    void resetKoiSortOrder();
    double wallClock() const;

    // Particle helpers.
    void resizeParticlePools();
    void placeInitialParticles();
    void setupParticleTraits(int index, bool landsNearShore, float size);
    SceneFloat2 randomTreeCanopyPoint();
    SceneFloat2 randomMoonStageEntryPoint(float horizon);
    float randomMoonStageWaterU();
    float randomWaterVariant(float size);
    SceneFloat3 paletteColor(int index) const;
    float mirrored(float u) const { return cartridge.flipHorizontal ? 1 - u : u; }
    float flipDir() const { return cartridge.flipHorizontal ? -1.0f : 1.0f; }
    bool isAtlasDual() const { return cartridge.particleMode == "atlas_dual"; }

    // Input helpers.
    void stampInteraction();
    void scriptPointer(float x, float y, bool down, std::string_view kind);
    bool isOverTreeArea(float u, float v) const;
    void startleKoiNear(float u, float v);
    void touchWater(bool isDrag, float nx, float ny, float viewWidth, float viewHeight);
    void emit(const char* type, double nx, double ny, double value, bool isDrag);
    float textureAspect() const { return effectiveTexWidth() / effectiveTexHeight(); }

    void configureScript();
    void startScriptFrom(const std::string& source);
    bool moonPulseLive() const;
    double uptime() const;

    std::shared_ptr<SceneRandomSource> randomSource_;
    SceneRandom random_;
    std::function<double()> uptimeSeconds_;
    std::function<bool(const std::filesystem::path&)> isFallbackCustomShader_;
    // The theme shader's normalised path, made at configure so that the per-frame check allocates nothing.
    std::filesystem::path customShaderPath_;
    SceneScriptFactory makeScript_;
    bool scriptStartsLater_ = false;
    std::optional<std::string> laterScriptSource_;
    std::function<double()> wallClockSeconds_;
    KoiPondFile::PondFileLock pondFileLock_;
    std::string pondFileLockId_;
    // Made when the scene first saves as the owner of its pond file.
    std::unique_ptr<PondSaveWorker> pondSaveWorker_;
    std::uint64_t seenPondSaveFailures_ = 0;
    bool pondSaveRetry_ = false; // the writer held the pending save: hand it over on the next frame
    std::array<PendingExit, 28> pendingExits_{};
    int pendingExitCount_ = 0;
    std::vector<KoiTransferPacket> exitPackets_;
    mutable float spineDt_ = -1, spineEase_ = 0;
    // Handlers given away hold this weakly; it dies with the scene.
    std::shared_ptr<SceneSimulation*> lifeToken_;
};

// A koi leaving through a screen-edge portal: its pond record and its motion.
struct SceneSimulation::KoiTransferPacket {
    KoiSavedFish saved;
    float vRatio = 0.5f;
    float heading = 0;
    float angVel = 0;
    float speed = 0;
    float submerge = 0;
    float targetSubmerge = 0;
    float swimPhase = 0;
    float swimAmp = 0;
    float turnBend = 0;
    float tailBend = 0;
};
