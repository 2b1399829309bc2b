#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StagePacing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>

#include <malloc.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/WorkQueue.h"
#include "shared/stage/StageAssetBuilder.h"
#include "shared/stage/StageGL.h"
#include "shared/stage/StageProgramBuilder.h"
#include "shared/stage/StageRenderer.h"
#include "shared/stage/TextureCache.h"
#include "shared/themes/ThemeResources.h"

namespace fs = std::filesystem;

namespace {

QSurfaceFormat deviceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(4, 3);
    format.setOption(QSurfaceFormat::ResetNotification);
    return format;
}

fs::path standardized(const fs::path& p) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    return (ec ? p : absolute).lexically_normal();
}

const fs::path kDefaultSceneName = fs::path("Shaders") / "DefaultScene.glsl";

} // namespace

void MetalSharedResources::configureProcess() {
    // Read once, when the driver first opens the display: before any thread or GL use. An empty value
    // would leave the driver's default, as none does.
    if (const char* set = std::getenv("LP_NUM_THREADS"); set == nullptr || *set == '\0') {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, softwareRendererThreads);
        ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(deviceFormat());
}

namespace {

// The process's instance: made at the first call of shared(), ended by releaseShared().
struct SharedInstance {
    std::once_flag made;
    std::atomic<MetalSharedResources*> resources{nullptr};
};

SharedInstance& sharedInstance() {
    static SharedInstance instance;
    return instance;
}

} // namespace

MetalSharedResources* MetalSharedResources::shared() {
    SharedInstance& instance = sharedInstance();
    std::call_once(instance.made, [&instance] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        auto* resources = new MetalSharedResources();
        if (!resources->init()) {
            delete resources;
            return;
        }
        // The builder's thread lets go of its context while the application's platform still exists
        // (where the instance is not ended before).
        qAddPostRoutine([] {
            if (MetalSharedResources* shared = MetalSharedResources::shared()) {
                shared->programBuilder_->stop();
            }
        });
        instance.resources = resources;
    });
    return instance.resources;
}

void MetalSharedResources::releaseShared() {
    SharedInstance& instance = sharedInstance();
    // The stages' render threads have nothing left to draw; the kept ones end first.
    if (MetalSharedResources* resources = instance.resources.load();
        resources != nullptr && resources->endIdleRenderThreads) {
        resources->endIdleRenderThreads();
    }
    // Made by none after this.
    std::call_once(instance.made, [] {});
    delete instance.resources.exchange(nullptr);
}

MetalSharedResources::MetalSharedResources() = default;

MetalSharedResources::~MetalSharedResources() {
    if (sceneQueue_) {
        sceneQueue_->shutdown(platform::WorkQueue::Pending::drop);
    }
    // The GPU's work finished and every object deleted in the context, then the context and its
    // surface go (the program builder's too), so that nothing of the device is left for the display
    // connection's end. This first stops the builders: a theme's build still under way (a quit during
    // a theme switch) hands its pictures' encodes to the cache's queue, which goes only after it.
    // The queue drops the encodes not yet started and stops the running one at its next strip.
    dropDeviceObjects();
    cacheQueue_.reset();
    assetBuilder_.reset();
    programBuilder_.reset();
    surface_.reset();
}

bool MetalSharedResources::init() {
    programBuilder_ = std::make_unique<StageProgramBuilder>(*this);
    if (!createDevice()) {
        return false;
    }
    cacheQueue_ = std::make_unique<TextureCacheQueue>();
    return true;
}

bool MetalSharedResources::createDevice() {
    if (surface_ == nullptr) {
        surface_ = std::make_unique<QOffscreenSurface>();
        // Recreated on another screen when its screen goes away, maybe while the device is current on it.
        stagegl::releaseContextBeforeSurfaceGoes(*surface_, *surface_);
    }
    QSurfaceFormat format = deviceFormat();
    QOpenGLContext* global = QOpenGLContext::globalShareContext();
    if (global != nullptr) {
        format.setOption(QSurfaceFormat::ResetNotification,
                         global->format().testOption(QSurfaceFormat::ResetNotification));
    }
    if (!surface_->isValid()) {
        surface_->setFormat(format);
        surface_->create();
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(global);
    bool created = context->create();
    if (!created && global != nullptr) {
        // After a reset the application's share context may be lost too: start a group of our own.
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        created = context->create();
    }
    if (!created || context->format().version() < qMakePair(4, 3) || !context->makeCurrent(surface_.get())) {
        return false;
    }
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context.get());
    if (gl == nullptr) {
        return false;
    }
    context_ = std::move(context);
    gl_ = gl;
    robust_ = context_->format().testOption(QSurfaceFormat::ResetNotification);
    supportsASTC_ = context_->hasExtension("GL_KHR_texture_compression_astc_ldr");
    const auto* renderer = reinterpret_cast<const char*>(gl_->glGetString(GL_RENDERER));
    copiesFramesToBGRA =
        renderer != nullptr && std::string_view(renderer).find("llvmpipe") != std::string_view::npos;
    softwareRenderer_ = renderer != nullptr && StagePacing::isSoftwareRenderer(renderer);

    gl_->glGenSamplers(1, &linearSampler);
    // Trilinear where a kernel asks for a level of a texture that has them; level 0 of the others.
    gl_->glSamplerParameteri(linearSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_->glSamplerParameteri(linearSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glSamplerParameteri(linearSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glSamplerParameteri(linearSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (linearSampler == 0) {
        return false;
    }
    const unsigned char black[4] = {0, 0, 0, 255};
    // Built against this context directly: during the first start the instance is not yet published.
    auto texture = std::make_shared<StageTextureObject>();
    gl_->glGenTextures(1, &texture->id);
    gl_->glBindTexture(GL_TEXTURE_2D, texture->id);
    gl_->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
    gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    texture->width = 1;
    texture->height = 1;
    texture->generation = generation_;
    if (texture->id == 0 || gl_->glGetError() != GL_NO_ERROR) {
        return false;
    }
    trackObject(GLObjectKind::texture, texture->id);
    fallbackBlackTexture = texture;
    programBuilder_->setShareContext(context_.get(), generation_);
    return true;
}

void MetalSharedResources::trackObject(GLObjectKind kind, std::uintptr_t name) {
    std::lock_guard lock(liveObjectsMutex_);
    liveObjects_[static_cast<std::size_t>(kind)].insert(name);
}

void MetalSharedResources::untrackObject(GLObjectKind kind, std::uintptr_t name) {
    std::lock_guard lock(liveObjectsMutex_);
    liveObjects_[static_cast<std::size_t>(kind)].erase(name);
}

std::size_t MetalSharedResources::liveObjectCount() const {
    std::lock_guard lock(liveObjectsMutex_);
    std::size_t count = 0;
    for (const auto& names : liveObjects_) {
        count += names.size();
    }
    return count;
}

bool MetalSharedResources::contextWasReset(QOpenGLContext& context) {
    if (!context.format().testOption(QSurfaceFormat::ResetNotification)) {
        return false;
    }
    // The core entry from 4.5 on, else the extension's; a name the driver does not offer is never called.
    using ResetStatus = GLenum (*)();
    const char* name =
        context.format().version() >= qMakePair(4, 5) || context.hasExtension("GL_KHR_robustness")
            ? "glGetGraphicsResetStatus"
        : context.hasExtension("GL_ARB_robustness") ? "glGetGraphicsResetStatusARB"
                                                    : nullptr;
    if (name == nullptr) {
        return false;
    }
    auto status = reinterpret_cast<ResetStatus>(context.getProcAddress(name));
    return status != nullptr && status() != GL_NO_ERROR;
}

void MetalSharedResources::dropDeviceObjects() {
    // No program is linked into the old device from here on.
    if (programBuilder_ != nullptr) {
        programBuilder_->stop();
    }
    // Nor a theme's assets built; the loads waiting for one hear of none.
    if (assetBuilder_ != nullptr) {
        assetBuilder_->stop();
    }
    // Handles still held elsewhere belong to the old generation from here on and delete nothing.
    ++generation_;
    cachedAssetsByKey.clear();
    warmedFrames_.clear();
    cachedPipelinesByShaderKey.clear();
    defaultComputePipeline.reset();
    fallbackBlackTexture.reset();
    // Whatever is left of the old objects goes now, while the old context can still be made current
    // (after a real reset these calls do nothing, and the driver frees the objects with the group).
    // The render threads are idle here (their stages wait for them in the loss handlers).
    std::lock_guard lock(liveObjectsMutex_);
    if (context_ != nullptr && context_->makeCurrent(surface_.get())) {
        for (std::uintptr_t name : liveObjects_[static_cast<std::size_t>(GLObjectKind::texture)]) {
            const auto id = static_cast<GLuint>(name);
            gl_->glDeleteTextures(1, &id);
        }
        for (std::uintptr_t name : liveObjects_[static_cast<std::size_t>(GLObjectKind::program)]) {
            gl_->glDeleteProgram(static_cast<GLuint>(name));
        }
        for (std::uintptr_t name : liveObjects_[static_cast<std::size_t>(GLObjectKind::buffer)]) {
            const auto id = static_cast<GLuint>(name);
            gl_->glDeleteBuffers(1, &id);
        }
        for (std::uintptr_t name : liveObjects_[static_cast<std::size_t>(GLObjectKind::fence)]) {
            gl_->glDeleteSync(reinterpret_cast<GLsync>(name));
        }
        if (linearSampler != 0) {
            gl_->glDeleteSamplers(1, &linearSampler);
        }
        gl_->glFinish();
        context_->doneCurrent();
    }
    for (auto& names : liveObjects_) {
        names.clear();
    }
    linearSampler = 0;
    context_.reset();
    gl_ = nullptr;
}

void MetalSharedResources::reportDeviceLoss() {
    if (lost_) {
        return;
    }
    ::syslog(LOG_WARNING, "[Nimbrel] GL context lost; rebuilding the device");
    lost_ = true;
    lastRebuildAttempt_ = {};
    // Copied: a handler may remove itself.
    const auto handlers = lossHandlers_;
    for (const auto& [id, handler] : handlers) {
        handler();
    }
    dropDeviceObjects();
}

int MetalSharedResources::addDeviceLossHandler(std::function<void()> handler) {
    const int id = nextLossHandlerId_++;
    lossHandlers_[id] = std::move(handler);
    return id;
}

void MetalSharedResources::removeDeviceLossHandler(int id) {
    lossHandlers_.erase(id);
}

bool MetalSharedResources::ensureDevice() {
    if (!lost_) {
        return context_ != nullptr;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastRebuildAttempt_ != std::chrono::steady_clock::time_point{} &&
        now - lastRebuildAttempt_ < std::chrono::milliseconds(250)) {
        return false;
    }
    lastRebuildAttempt_ = now;
    if (!createDevice()) {
        context_.reset();
        gl_ = nullptr;
        return false;
    }
    lost_ = false;
    ::syslog(LOG_NOTICE, "[Nimbrel] GL device rebuilt");
    return true;
}

QOpenGLFunctions_4_3_Core* MetalSharedResources::makeCurrent() {
    if (lost_ || context_ == nullptr || gl_ == nullptr) {
        return nullptr;
    }
    if (QOpenGLContext::currentContext() != context_.get() && !context_->makeCurrent(surface_.get())) {
        return nullptr;
    }
    return gl_;
}

void MetalSharedResources::log(const std::string& line) const {
    if (logSink) {
        logSink(line);
    } else {
        ::syslog(LOG_ERR, "%s", line.c_str());
    }
}

std::string MetalSharedResources::assetKey(const ThemeCartridge& cartridge, int previewMaxDimension) {
    std::string key = cartridge.id + "|" + cartridge.bgImageURL.string() + "|" +
                      (cartridge.customShaderURL ? cartridge.customShaderURL->filename().string() : "def");
    if (previewMaxDimension > 0) {
        key += "_preview" + std::to_string(previewMaxDimension);
    }
    return key;
}

std::string MetalSharedResources::shaderKey(const fs::path& shaderURL) {
    const fs::path path = standardized(shaderURL);
    long long size = 0;
    long long mtimeMs = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        size = static_cast<long long>(st.st_size);
        mtimeMs = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    }
    return path.string() + "|" + std::to_string(size) + "|" + std::to_string(mtimeMs);
}

int MetalSharedResources::stageTextureDimension(int stagePixelDimension) {
    if (stagePixelDimension <= 1960) {
        return 1920;
    }
    if (stagePixelDimension <= 2360) {
        return 2304;
    }
    if (stagePixelDimension <= 2640) {
        return 2560;
    }
    return 3840;
}

bool MetalSharedResources::isFallbackCustomShader(const fs::path& shaderURL) const {
    return fallbackCustomShaderPaths.count(standardized(shaderURL).string()) != 0;
}

std::optional<fs::path> MetalSharedResources::findDefaultScene(const fs::path& resourcesURL) const {
    std::vector<fs::path> places;
    if (!resourcesURL.empty() && resourcesURL.is_absolute()) {
        places.push_back(resourcesURL / kDefaultSceneName);
    }
    const fs::path installed = ThemeResources::resourcesFolder();
    if (!installed.empty()) {
        places.push_back(installed / kDefaultSceneName);
    }
    for (const fs::path& place : places) {
        std::error_code ec;
        if (fs::is_regular_file(place, ec)) {
            return place;
        }
    }
    return std::nullopt;
}

StagePipeline MetalSharedResources::computePipeline(const fs::path& shaderURL, ShaderOrigin origin) {
    const std::string key = shaderKey(shaderURL);
    ++assetAccessCounter;
    if (auto hit = cachedPipelinesByShaderKey.find(key); hit != cachedPipelinesByShaderKey.end()) {
        hit->second.lastUsedTick = assetAccessCounter;
        return hit->second.pipeline;
    }
    StagePipeline pipeline = compileSceneShader(shaderURL, origin);
    if (pipeline != nullptr) {
        storePipeline(key, pipeline);
    }
    return pipeline;
}

void MetalSharedResources::storePipeline(const std::string& key, const StagePipeline& pipeline) {
    if (cachedPipelinesByShaderKey.size() >= 24 && cachedPipelinesByShaderKey.count(key) == 0) {
        auto oldest = std::min_element(
            cachedPipelinesByShaderKey.begin(), cachedPipelinesByShaderKey.end(),
            [](const auto& a, const auto& b) { return a.second.lastUsedTick < b.second.lastUsedTick; });
        cachedPipelinesByShaderKey.erase(oldest);
    }
    cachedPipelinesByShaderKey[key] = CachedPipelineEntry{pipeline, assetAccessCounter};
}

MetalSharedResources::ThemeAssetLoad
MetalSharedResources::planThemeAssets(const ThemeCartridge& cartridge, const fs::path& resourcesURL,
                                      int previewMaxDimension, bool isDesktopStage, int stagePixelDimension,
                                      bool probeScreens) {
    ThemeAssetLoad load;
    load.cartridge = cartridge;
    load.resourcesURL = resourcesURL;
    load.isDesktopStage = isDesktopStage;
    load.generation = generation_;
    load.key = assetKey(cartridge, isDesktopStage ? 0 : previewMaxDimension);
    int maxDim = 2560;
    if (!isDesktopStage) {
        maxDim = previewMaxDimension;
    } else if (!probeScreens && stagePixelDimension >= 1) {
        maxDim = stageTextureDimension(stagePixelDimension);
    } else {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (!screens.isEmpty()) {
            double largest = 1920;
            for (QScreen* screen : screens) {
                const QRect frame = screen->geometry();
                const double dpr = screen->devicePixelRatio();
                largest = std::max({largest, frame.width() * dpr, frame.height() * dpr});
            }
            maxDim = largest > 3024 ? 3840 : 2560;
        }
    }
    load.maxDim = maxDim;
    load.atlasDim = isDesktopStage ? 1536 : std::clamp(previewMaxDimension, 768, 1536);
    load.underwaterDim = isDesktopStage ? 1536 : std::clamp(previewMaxDimension, 640, 1280);

    if (auto hit = cachedAssetsByKey.find(load.key); hit != cachedAssetsByKey.end()) {
        if (!isDesktopStage || hit->second.effectiveMaxDim >= maxDim) {
            ++assetAccessCounter;
            hit->second.lastUsedTick = assetAccessCounter;
            load.hit = hit->second.assets;
            return load;
        }
    }
    load.defaultPipeline = defaultComputePipeline;
    if (defaultComputePipeline == nullptr) {
        if (std::optional<fs::path> source = findDefaultScene(resourcesURL)) {
            ++assetAccessCounter;
            if (auto hit = cachedPipelinesByShaderKey.find(shaderKey(*source));
                hit != cachedPipelinesByShaderKey.end()) {
                hit->second.lastUsedTick = assetAccessCounter;
                load.defaultPipeline = hit->second.pipeline;
                defaultComputePipeline = load.defaultPipeline;
            } else {
                load.defaultScene = *source;
            }
        }
    }
    if (cartridge.customShaderURL) {
        ++assetAccessCounter;
        if (auto hit = cachedPipelinesByShaderKey.find(shaderKey(*cartridge.customShaderURL));
            hit != cachedPipelinesByShaderKey.end()) {
            hit->second.lastUsedTick = assetAccessCounter;
            load.customPipeline = hit->second.pipeline;
        }
    }
    // The atlases of an entry of the same pond, among those the commit's eviction will leave (it
    // removes the least recently used ones).
    const std::size_t limit = isDesktopStage ? 6 : 8;
    std::vector<std::pair<std::string, const CachedAssetEntry*>> remaining;
    for (const auto& [otherKey, entry] : cachedAssetsByKey) {
        remaining.emplace_back(otherKey, &entry);
    }
    std::sort(remaining.begin(), remaining.end(),
              [](const auto& a, const auto& b) { return a.second->lastUsedTick > b.second->lastUsedTick; });
    if (remaining.size() >= limit) {
        remaining.resize(limit - 1);
    }
    for (const auto& [otherKey, entry] : remaining) {
        if (otherKey.rfind(cartridge.pondSaveId, 0) == 0 && entry->effectiveAtlasDim >= load.atlasDim) {
            load.donorAtlases =
                std::array<StageTexture, 3>{entry->assets.skyAtlasTexture, entry->assets.waterAtlasTexture,
                                            entry->assets.underwaterAtlasTexture};
            break;
        }
    }
    return load;
}

void MetalSharedResources::buildThemeAssets(ThemeAssetLoad& load) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    if (load.hit || context == nullptr || gl == nullptr || load.generation != generation_) {
        return;
    }
    StagePipeline pipeline = load.defaultPipeline;
    if (pipeline == nullptr && load.defaultScene) {
        load.builtDefault =
            compileSceneShaderIn(*gl, *context, *load.defaultScene, ShaderOrigin::builtIn, load.logLines);
        pipeline = load.builtDefault;
    }
    bool custom = false;
    if (load.cartridge.customShaderURL) {
        StagePipeline own = load.customPipeline;
        if (own == nullptr) {
            load.builtCustom = compileSceneShaderIn(*gl, *context, *load.cartridge.customShaderURL,
                                                    ShaderOrigin::theme, load.logLines);
            own = load.builtCustom;
        }
        if (own != nullptr) {
            pipeline = own;
            custom = true;
        } else {
            load.customFailed = true;
        }
    }
    if (pipeline == nullptr) {
        return;
    }
    ThemeGPUAssets& assets = load.assets;
    assets.themeId = load.cartridge.id;
    assets.computePipeline = pipeline;
    assets.isUsingCustomShaderPipeline = custom;
    assets.bgTexture = loadTexture(load.cartridge.bgImageURL, load.maxDim);
    if (assets.bgTexture == nullptr) {
        assets.bgTexture = fallbackBlackTexture;
    }
    if (load.donorAtlases) {
        assets.skyAtlasTexture = (*load.donorAtlases)[0];
        assets.waterAtlasTexture = (*load.donorAtlases)[1];
        assets.underwaterAtlasTexture = (*load.donorAtlases)[2];
    } else {
        auto atlas = [&](const std::optional<fs::path>& url, int dim) {
            StageTexture texture = url ? loadTexture(*url, dim) : nullptr;
            return texture != nullptr ? texture : fallbackBlackTexture;
        };
        assets.skyAtlasTexture = atlas(load.cartridge.skyAtlasURL, load.atlasDim);
        assets.waterAtlasTexture = atlas(load.cartridge.waterAtlasURL, load.atlasDim);
        assets.underwaterAtlasTexture = atlas(load.cartridge.underwaterAtlasURL, load.underwaterDim);
    }
    ::malloc_trim(0);
    load.built = true;
}

std::optional<ThemeGPUAssets> MetalSharedResources::commitThemeAssets(ThemeAssetLoad& load) {
    for (const std::string& line : load.logLines) {
        log(line);
    }
    load.logLines.clear();
    if (load.hit) {
        return load.hit;
    }
    // Objects of a device lost meanwhile died with it.
    if (load.generation != generation_) {
        return std::nullopt;
    }
    if (load.builtDefault != nullptr) {
        ++assetAccessCounter;
        storePipeline(shaderKey(*load.defaultScene), load.builtDefault);
        if (defaultComputePipeline == nullptr) {
            defaultComputePipeline = load.builtDefault;
        }
    }
    if (load.cartridge.customShaderURL) {
        const std::string path = standardized(*load.cartridge.customShaderURL).string();
        if (load.customFailed) {
            fallbackCustomShaderPaths.insert(path);
        } else if (load.built) {
            fallbackCustomShaderPaths.erase(path);
            if (load.builtCustom != nullptr) {
                ++assetAccessCounter;
                storePipeline(shaderKey(*load.cartridge.customShaderURL), load.builtCustom);
            }
        }
    }
    if (!load.built) {
        return std::nullopt;
    }
    const std::size_t limit = load.isDesktopStage ? 6 : 8;
    while (cachedAssetsByKey.size() >= limit) {
        auto oldest = std::min_element(
            cachedAssetsByKey.begin(), cachedAssetsByKey.end(),
            [](const auto& a, const auto& b) { return a.second.lastUsedTick < b.second.lastUsedTick; });
        cachedAssetsByKey.erase(oldest);
    }
    ++assetAccessCounter;
    cachedAssetsByKey[load.key] =
        CachedAssetEntry{load.assets, assetAccessCounter, load.maxDim, load.atlasDim};
    return load.assets;
}

std::optional<ThemeGPUAssets>
MetalSharedResources::loadThemeAssets(const ThemeCartridge& cartridge, const fs::path& resourcesURL,
                                      int previewMaxDimension, bool isDesktopStage, int stagePixelDimension,
                                      bool probeScreens) {
    ThemeAssetLoad load = planThemeAssets(cartridge, resourcesURL, previewMaxDimension, isDesktopStage,
                                          stagePixelDimension, probeScreens);
    if (!load.hit && makeCurrent() != nullptr) {
        buildThemeAssets(load);
    }
    return commitThemeAssets(load);
}

void MetalSharedResources::loadStageAssetsOffMainThread(const ThemeCartridge& cartridge,
                                                        const fs::path& resourcesURL, int stagePixelDimension,
                                                        AssetsReady done) {
    ThemeAssetLoad load = planThemeAssets(cartridge, resourcesURL, 0, true, stagePixelDimension, false);
    if (load.hit || lost_ || !StageAssetBuilder::available()) {
        if (!load.hit && makeCurrent() != nullptr) {
            buildThemeAssets(load);
        }
        done(commitThemeAssets(load));
        return;
    }
    auto waiting = pendingStageLoads_.find(load.key);
    if (waiting != pendingStageLoads_.end()) {
        waiting->second.push_back(std::move(done));
        return;
    }
    pendingStageLoads_[load.key].push_back(std::move(done));
    if (assetBuilder_ == nullptr) {
        assetBuilder_ = std::make_unique<StageAssetBuilder>(*this);
    }
    assetBuilder_->setShareContext(context_.get(), generation_);
    const std::string key = load.key;
    assetBuilder_->build(std::move(load), [this, key](ThemeAssetLoad& built) {
        const std::optional<ThemeGPUAssets> assets = commitThemeAssets(built);
        const auto entry = pendingStageLoads_.find(key);
        if (entry == pendingStageLoads_.end()) {
            return;
        }
        const std::vector<AssetsReady> callbacks = std::move(entry->second);
        pendingStageLoads_.erase(entry);
        for (const AssetsReady& callback : callbacks) {
            callback(assets);
        }
    });
}

void MetalSharedResources::keepAssetsOfShownThemes(const std::set<std::string>& shownKeys) {
    if (shownKeys != shownAssetKeys_) {
        previouslyShownAssetKeys_ = std::move(shownAssetKeys_);
        shownAssetKeys_ = shownKeys;
    }
    std::erase_if(cachedAssetsByKey, [this](const auto& entry) {
        return shownAssetKeys_.count(entry.first) == 0 && previouslyShownAssetKeys_.count(entry.first) == 0;
    });
}

namespace {

std::array<StageTexture, 4> assetTextures(const ThemeGPUAssets& assets) {
    return {assets.bgTexture, assets.skyAtlasTexture, assets.waterAtlasTexture,
            assets.underwaterAtlasTexture};
}

} // namespace

const MetalSharedResources::WarmedFrames*
MetalSharedResources::findWarmedFrames(const ThemeGPUAssets& assets, const StageFrameShape& shape) {
    std::erase_if(warmedFrames_, [this](const WarmedFrames& entry) {
        return entry.generation != generation_ || entry.pipeline.expired() ||
               std::any_of(
                   entry.textures.begin(), entry.textures.end(),
                   [](const std::weak_ptr<const StageTextureObject>& texture) { return texture.expired(); });
    });
    const std::array<StageTexture, 4> textures = assetTextures(assets);
    for (const WarmedFrames& entry : warmedFrames_) {
        bool same = entry.pipeline.lock() == assets.computePipeline && entry.pixelWidth == shape.pixelWidth &&
                    entry.pixelHeight == shape.pixelHeight && entry.viewAspect == shape.viewAspect;
        for (std::size_t i = 0; same && i < textures.size(); ++i) {
            same = entry.textures[i].lock() == textures[i];
        }
        if (same) {
            return &entry;
        }
    }
    return nullptr;
}

void MetalSharedResources::warmStageFramesOffMainThread(const ThemeGPUAssets& assets,
                                                        const StageFrameShape& shape,
                                                        std::function<void(StageTexture)> done,
                                                        std::function<bool()> wanted) {
    if (lost_ || !StageAssetBuilder::available() || assets.computePipeline == nullptr) {
        done(nullptr);
        return;
    }
    if (const WarmedFrames* warmed = findWarmedFrames(assets, shape)) {
        done(warmed->backdropLevel);
        return;
    }
    if (assetBuilder_ == nullptr) {
        assetBuilder_ = std::make_unique<StageAssetBuilder>(*this);
    }
    assetBuilder_->setShareContext(context_.get(), generation_);
    const std::optional<StagePixelSize> levelSize = StageBackdropLevel::levelSize(
        *this, assets.bgTexture, assets.isUsingCustomShaderPipeline, shape.viewAspect, shape.pixelWidth);
    WarmedFrames entry;
    entry.pipeline = assets.computePipeline;
    const std::array<StageTexture, 4> textures = assetTextures(assets);
    std::copy(textures.begin(), textures.end(), entry.textures.begin());
    entry.pixelWidth = shape.pixelWidth;
    entry.pixelHeight = shape.pixelHeight;
    entry.viewAspect = shape.viewAspect;
    entry.generation = generation_;
    assetBuilder_->warm(
        assets, shape,
        [this, entry = std::move(entry), needsLevel = levelSize.has_value(),
         done = std::move(done)](StageTexture level, bool built) mutable {
            // Kept only when complete: the kernel warmed, and the level made where the frames want one.
            if (built && (level != nullptr || !needsLevel) && entry.generation == generation_) {
                entry.backdropLevel = level;
                warmedFrames_.push_back(std::move(entry));
            }
            done(std::move(level));
        },
        std::move(wanted));
}

fs::path MetalSharedResources::textureCacheFolder() const {
    fs::path folder = textureCacheFolderOverride.empty() ? platform::cachesDirectory() / "TexASTC_V1"
                                                         : textureCacheFolderOverride;
    // A link in place of the folder (or a folder of another user) is not used: the prune would delete
    // files wherever it points.
    if (!platform::ensurePrivateDirectory(folder)) {
        return {};
    }
    platform::sweepStaleTemporaries(folder);
    return folder;
}

void MetalSharedResources::postSceneJob(std::function<void()> job) {
    if (sceneQueue_ == nullptr) {
        sceneQueue_ = std::make_unique<platform::WorkQueue>(kSceneThreadName);
    }
    sceneQueue_->post(std::move(job));
}

void MetalSharedResources::waitForBackgroundWork() {
    if (sceneQueue_) {
        sceneQueue_->waitUntilIdle();
    }
    if (cacheQueue_) {
        cacheQueue_->drain();
    }
    if (programBuilder_) {
        programBuilder_->waitIdle();
    }
    if (assetBuilder_) {
        assetBuilder_->waitIdle();
    }
}
