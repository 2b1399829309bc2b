#include "shared/scene/SceneSimulation.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr std::size_t kMaxScriptBytes = 524288;
constexpr int kParticleSlots = 128;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::string> readScriptFile(const std::filesystem::path& path) {
    std::optional<std::string> text =
        platform::readFileBytes(path, kMaxScriptBytes, platform::FileOwner::anyone);
    if (!text || !platform::isValidUtf8(*text)) {
        return std::nullopt;
    }
    return text;
}

float bounded(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// The cartridge's numbers within what a picture can mean. A theme may write any number, and one
// far outside these ranges would overflow the scene's arithmetic into infinities and NaN.
ThemeCartridge withSceneRanges(ThemeCartridge c) {
    const ThemeCartridge defaults;
    // A texture size that is no number, or below one pixel, counts as 1, as the cover mapping has it.
    c.texWidth = bounded(c.texWidth, 1, 65536, 1);
    c.texHeight = bounded(c.texHeight, 1, 65536, 1);
    c.focalX = bounded(c.focalX, 0, 1, defaults.focalX);
    c.horizonUv = bounded(c.horizonUv, -1, 2, defaults.horizonUv);
    for (std::size_t i = 0; i < c.celestialCenter.size(); ++i) {
        c.celestialCenter[i] = bounded(c.celestialCenter[i], -1, 2, defaults.celestialCenter[i]);
    }
    c.celestialRadius = bounded(c.celestialRadius, 0, 2, defaults.celestialRadius);
    c.mistOpacity = bounded(c.mistOpacity, 0, 1, defaults.mistOpacity);
    for (auto* coords : {&c.initialSkyCoords, &c.initialWaterCoords}) {
        for (ThemeVec3& p : *coords) {
            p = {bounded(p[0], -1, 2, 0.5f), bounded(p[1], -1, 2, 0.5f), bounded(p[2], 0, 1, 0.02f)};
        }
    }
    return c;
}

} // namespace

SceneSimulation::SceneSimulation(const ThemeCartridge& cartridgeIn, bool readOnlyPreview,
                                 bool initialDiskWrite, SceneEnvironment environment)
    : isReadOnlyPreview(readOnlyPreview), allowInitialDiskWrite(initialDiskWrite),
      randomSource_(environment.random ? std::move(environment.random)
                                       : std::make_shared<SystemSceneRandomSource>()),
      random_(*randomSource_), uptimeSeconds_(std::move(environment.uptimeSeconds)),
      isFallbackCustomShader_(std::move(environment.isFallbackCustomShader)),
      makeScript_(std::move(environment.makeScript)), scriptStartsLater_(environment.scriptStartsLater),
      wallClockSeconds_(std::move(environment.wallClockSeconds)),
      lifeToken_(std::make_shared<SceneSimulation*>(this)) {
    if (isReadOnlyPreview) {
        isCoordinatedMultiStagePond = true;
    }
    rippleRing.fill(RippleSlot{});
    koiBiteRing.fill(KoiBiteSlot{});
    trailNodes.fill(SceneFloat3{-10, -10, 0});
    activeRipplesScratch.reserve(maxRipples);
    activeKoiBitesScratch.reserve(maxKoiBites);
    configure(cartridgeIn);
}

SceneSimulation::~SceneSimulation() {
    // Handlers that outlive the scene find the token empty and do nothing.
    *lifeToken_ = nullptr;
    // The last state of an owned pond is written before the scene goes (the writer's destructor waits).
    if (koiSaveDirty && maxKoiCapacity > 0 && !isReadOnlyPreview && !isCoordinatedMultiStagePond &&
        pondFileLock_.held()) {
        if (!pondSaveWorker_) {
            pondSaveWorker_ =
                std::make_unique<PondSaveWorker>(KoiPondFile::maxStoredFish, PondSaveWorker::kTextCapacity);
        }
        const double now = wallClock();
        pondSaveWorker_->post([&](PondSaveWorker::Save& save) { fillPondSave(save, now); });
    }
}

double SceneSimulation::uptime() const {
    if (uptimeSeconds_) {
        return uptimeSeconds_();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SceneSimulation::ParticleBudget SceneSimulation::splitParticleBudget(std::int64_t skyRequest,
                                                                     std::int64_t waterRequest,
                                                                     std::int64_t breezeRequest,
                                                                     bool hasPellets, bool moonStage) {
    // Requests beyond the whole budget only matter as proportions; the cap keeps the sums exact.
    auto request = [](std::int64_t n) { return std::clamp<std::int64_t>(n, 0, 1 << 20); };
    std::int64_t sky = request(skyRequest);
    std::int64_t water = request(waterRequest);
    std::int64_t breeze = request(breezeRequest);
    if (moonStage) {
        sky = std::min<std::int64_t>(sky, 24);
        water = std::min<std::int64_t>(water, 34);
        breeze = std::min<std::int64_t>(breeze, 16);
    }
    const std::int64_t pellets = hasPellets ? 24 : 0;
    const std::int64_t room = kParticleSlots - pellets;
    std::int64_t s = sky, w = water, b = breeze;
    if (sky + water + breeze > room) {
        double g = static_cast<double>(room) / static_cast<double>(sky + water + breeze);
        s = static_cast<std::int64_t>(std::floor(static_cast<double>(sky) * g));
        w = static_cast<std::int64_t>(std::floor(static_cast<double>(water) * g));
        b = static_cast<std::int64_t>(std::floor(static_cast<double>(breeze) * g));
        if (b == 0 && breeze != 0) {
            b = 1;
        }
        std::int64_t left = room - (s + w + b);
        while (left > 0) {
            std::int64_t before = left;
            if (left > 0 && w < water) {
                ++w;
                --left;
            }
            if (left > 0 && s < sky) {
                ++s;
                --left;
            }
            if (left > 0 && b < breeze) {
                ++b;
                --left;
            }
            if (left == before) {
                break;
            }
        }
        while (s + w + b > room) {
            if (w > 0) {
                --w;
            } else if (s > 0) {
                --s;
            } else {
                --b;
            }
        }
    }
    return ParticleBudget{static_cast<int>(s), static_cast<int>(w), static_cast<int>(b),
                          static_cast<int>(pellets)};
}

void SceneSimulation::configure(const ThemeCartridge& next) {
    cartridge = withSceneRanges(next);

    customShaderActive = false;
    customShaderPath_.clear();
    if (cartridge.customShaderURL) {
        customShaderPath_ = cartridge.customShaderURL->lexically_normal();
        customShaderActive = !isFallbackCustomShader_ || !isFallbackCustomShader_(customShaderPath_);
    }

    const std::string& id = cartridge.id;
    hasSwayingSakuraTree = id == "01-velmora#panorama" ||
                           (endsWith(id, "#panorama") && cartridge.bgImageURL.filename() == "bg_4k_ext.jpg");
    isMoonSakuraStage = id == "01-velmora";

    customParams.fill(SceneFloat4{});

    if (cartridge.weatherType == "rain") {
        isRaining = cartridge.weatherDefaultEnabled;
        rainIntensity = isRaining ? 1.0f : 0.0f;
    } else {
        isRaining = false;
        rainIntensity = 0;
    }

    particlesVisible = cartridge.particlesEnabled;
    presetIndex = 0;

    ParticleBudget budget =
        splitParticleBudget(cartridge.skyCount, cartridge.waterCount, cartridge.breezeExtraCount,
                            cartridge.waterEnabled && cartridge.koiCount >= 1, isMoonSakuraStage);
    skyAmbientCount = budget.sky;
    waterAmbientCount = budget.water;
    breezeExtraCount = budget.breeze;
    ambientCount = budget.sky + budget.water;
    pelletStartIdx = ambientCount + budget.breeze;
    totalParticles = std::clamp(pelletStartIdx + budget.pellets, 1, kParticleSlots);
    pelletPoolCount = std::max(totalParticles - pelletStartIdx, 0);
    pelletCursor = 0;
    breezeCursor = 0;
    hasActivePellets = false;

    resizeParticlePools();
    placeInitialParticles();

    setupKoiSchool(static_cast<int>(std::clamp<std::int64_t>(cartridge.koiCount, -1, 1 << 20)));

    configureScript();
}

void SceneSimulation::resizeParticlePools() {
    const auto n = static_cast<std::size_t>(totalParticles);
    for (auto* list : {&pLakeU, &pLakeV, &pVelU, &pVelV, &pRestAngle, &pRollOffset, &pRot, &pLife, &pAge,
                       &pState, &pPhase}) {
        list->assign(n, 0.0f);
    }
    pDepth.assign(n, 0.5f);
    pBaseFall.assign(n, 0.02f);
    pFlutterFreq.assign(n, 1.4f);
    pSwoopAmp.assign(n, 1.0f);
    pBankAmp.assign(n, 0.5f);
    pTargetWaterV.assign(n, 0.25f);
    pNormSize.assign(n, 0.02f);
    pRotSpeed.assign(n, 1.0f);
    pMaxAge.assign(n, 8.0f);
    pSkyVariant.assign(n, 1.0f);
    pWaterVariant.assign(n, 1.0f);
    pSpinMode.assign(n, 0);
    pColor.assign(n, SceneFloat3{1, 1, 1});
    gpuInstances.assign(n, ParticleInstanceGPU{});
    petalClaimedByKoi.assign(n, -1);
    petalSuctionScale.assign(n, 1.0f);
}

void SceneSimulation::placeInitialParticles() {
    if (hasSwayingSakuraTree || isMoonSakuraStage) {
        for (int k = 0; k < skyAmbientCount; ++k) {
            spawnSkyParticle(k, std::nullopt, std::nullopt, std::nullopt, false);
        }
        for (int k = skyAmbientCount; k < ambientCount; ++k) {
            spawnWaterParticle(k, std::nullopt, std::nullopt, std::nullopt, false);
        }
    } else {
        const auto& skyCoords = cartridge.initialSkyCoords;
        const int c = static_cast<int>(std::min<std::size_t>(skyCoords.size(), kParticleSlots));
        const int d = skyAmbientCount - c >= 2 ? skyAmbientCount - c : 1;
        for (int k = 0; k < skyAmbientCount; ++k) {
            if (k < c) {
                const auto& p = skyCoords[static_cast<std::size_t>(k)];
                spawnSkyParticle(k, p[0], p[1], p[2], false);
            } else {
                float x = random_.uniform(-0.02f, 0.96f);
                float y = 0.88f + 0.36f * static_cast<float>(k - c) / static_cast<float>(d);
                spawnSkyParticle(k, x, y, std::nullopt, false);
            }
        }
        const auto& waterCoords = cartridge.initialWaterCoords;
        for (int k = skyAmbientCount; k < ambientCount; ++k) {
            auto j = static_cast<std::size_t>(k - skyAmbientCount);
            if (j < waterCoords.size()) {
                const auto& p = waterCoords[j];
                spawnWaterParticle(k, p[0], p[1], p[2], false);
            } else {
                spawnWaterParticle(k, std::nullopt, std::nullopt, std::nullopt, false);
            }
        }
    }
    for (int k = ambientCount; k < totalParticles; ++k) {
        auto i = static_cast<std::size_t>(k);
        pLife[i] = 0;
        pLakeU[i] = -10;
        pLakeV[i] = -10;
        pColor[i] = paletteColor(k);
    }
}

SceneFloat3 SceneSimulation::paletteColor(int index) const {
    const auto& palette = cartridge.paletteRGB;
    if (palette.empty() || index < 0) {
        return SceneFloat3{1, 1, 1};
    }
    const auto& c = palette[static_cast<std::size_t>(index) % palette.size()];
    return SceneFloat3{c[0], c[1], c[2]};
}

void SceneSimulation::configureScript() {
    sandbox.reset();
    laterScriptSource_.reset();
    if (!cartridge.customScriptURL || !makeScript_) {
        return;
    }
    auto source = readScriptFile(*cartridge.customScriptURL);
    if (!source) {
        return;
    }
    if (scriptStartsLater_) {
        laterScriptSource_ = std::move(source);
        return;
    }
    startScriptFrom(*source);
}

void SceneSimulation::startScript() {
    scriptStartsLater_ = false;
    if (std::optional<std::string> source = std::move(laterScriptSource_)) {
        laterScriptSource_.reset();
        startScriptFrom(*source);
    }
}

void SceneSimulation::startScriptFrom(const std::string& source) {
    std::weak_ptr<SceneSimulation*> weak = lifeToken_;
    auto alive = [weak]() -> SceneSimulation* {
        auto token = weak.lock();
        return token ? *token : nullptr;
    };
    SceneScriptActions actions;
    actions.setCustom = [alive](int slot, float x, float y, float z, float w) {
        if (auto* scene = alive()) {
            scene->scriptSetCustom(slot, x, y, z, w);
        }
    };
    actions.triggerRipple = [alive](float nx, float ny, float strength) {
        if (auto* scene = alive()) {
            scene->scriptTriggerRipple(nx, ny, strength);
        }
    };
    actions.spawnParticles = [alive](int count, float x, float y, float sx, float sy, float strength) {
        if (auto* scene = alive()) {
            scene->scriptSpawnParticles(count, x, y, sx, sy, strength);
        }
    };
    actions.playSound = [alive](const std::string& kind, float nx, float ny, float value, bool drag) {
        if (auto* scene = alive()) {
            scene->scriptPlaySound(kind, nx, ny, value, drag);
        }
    };
    sandbox = makeScript_(source, cartridge.rawManifestJSON, std::move(actions));
}
