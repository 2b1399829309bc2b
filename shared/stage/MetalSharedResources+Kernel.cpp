#include "shared/stage/MetalSharedResources.h"

#include "platform/Files.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include "shared/scene/BgUniforms.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/stage/SceneKernelSource.h"
#include "shared/stage/StageProgramBuilder.h"

namespace fs = std::filesystem;

namespace {

const std::string kLogPrefix = "[Nimbrel] Metal shader compile error (";

// No scene kernel comes near this; a larger file is not read.
constexpr std::size_t kMaxShaderSourceBytes = 8 * 1024 * 1024;

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Whether the source defines "void render_stage_kernel()" (or "(void)"). A plain scan: the text is
// downloaded, and a backtracking matcher runs out of stack on long runs of blanks.
bool definesKernel(const std::string& source) {
    static const std::string name = "render_stage_kernel";
    for (std::size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
        std::size_t before = at;
        while (before > 0 && isSpace(source[before - 1])) {
            --before;
        }
        if (before == at || before < 4 || source.compare(before - 4, 4, "void") != 0 ||
            (before > 4 && isIdentifierChar(source[before - 5]))) {
            continue;
        }
        std::size_t i = at + name.size();
        auto skipSpace = [&] {
            while (i < source.size() && isSpace(source[i])) {
                ++i;
            }
        };
        skipSpace();
        if (i >= source.size() || source[i] != '(') {
            continue;
        }
        ++i;
        skipSpace();
        if (source.compare(i, 4, "void") == 0 &&
            (i + 4 >= source.size() || !isIdentifierChar(source[i + 4]))) {
            i += 4;
            skipSpace();
        }
        if (i >= source.size() || source[i] != ')') {
            continue;
        }
        ++i;
        skipSpace();
        if (i < source.size() && source[i] == '{') {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The info log of a shader or program, without trailing line ends.
std::string infoLog(QOpenGLFunctions_4_3_Core& gl, GLuint object, bool program) {
    GLint length = 0;
    program ? gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
            : gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    program ? gl.glGetProgramInfoLog(object, length, &written, log.data())
            : gl.glGetShaderInfoLog(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0')) {
        log.pop_back();
    }
    return log;
}

} // namespace

std::string MetalSharedResources::programInfoLog(QOpenGLFunctions_4_3_Core& gl, GLuint program) {
    return infoLog(gl, program, true);
}

GLuint MetalSharedResources::linkSceneProgram(QOpenGLFunctions_4_3_Core& gl, GLuint scene, GLuint entry,
                                              std::string& error) {
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, scene);
    gl.glAttachShader(program, entry);
    gl.glLinkProgram(program);
    gl.glDetachShader(program, scene);
    gl.glDetachShader(program, entry);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error = programInfoLog(gl, program);
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint MetalSharedResources::compileComputeShader(QOpenGLFunctions_4_3_Core& gl, const std::string& source,
                                                  std::string& error) {
    GLuint shader = gl.glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = infoLog(gl, shader, false);
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void MetalSharedResources::logShaderError(const std::string& fileName, const std::string& error) const {
    log(kLogPrefix + fileName + "): " + error);
}

StagePipeline MetalSharedResources::compileSceneShader(const fs::path& shaderURL, ShaderOrigin origin) {
    std::vector<std::string> lines;
    StagePipeline pipeline;
    if (QOpenGLFunctions_4_3_Core* gl = makeCurrent()) {
        pipeline = compileSceneShaderIn(*gl, *context_, shaderURL, origin, lines);
    }
    for (const std::string& line : lines) {
        log(line);
    }
    return pipeline;
}

StagePipeline MetalSharedResources::compileSceneShaderIn(QOpenGLFunctions_4_3_Core& gl,
                                                         QOpenGLContext& context, const fs::path& shaderURL,
                                                         ShaderOrigin origin,
                                                         std::vector<std::string>& logLines) {
    std::shared_ptr<StagePipelineObject> pipeline;
    if (std::optional<std::string> text =
            platform::readFileBytes(shaderURL, kMaxShaderSourceBytes, platform::FileOwner::anyone)) {
        const std::string source =
            SceneKernelSource::assemble(shaderURL, *text, origin == ShaderOrigin::builtIn);
        pipeline = linkKernel(gl, context, shaderURL.filename().string(), source, origin, logLines);
        if (pipeline != nullptr && origin == ShaderOrigin::builtIn &&
            source.find("NIMBREL_TILE_LIST") != std::string::npos) {
            offerTileListPrograms(*pipeline, shaderURL.filename().string(), source);
        }
    }
    ::malloc_trim(0);
    return pipeline;
}

namespace {

// Each texel of the level is the mean of n x n bilinear taps spread over its footprint in the source;
// a dispatch covers the rows from firstRow on (a buffer's, not the program's: the program is shared by
// every thread that makes levels).
constexpr const char* kLevelSource = R"(#version 430
layout(local_size_x = 16, local_size_y = 16) in;
layout(rgba8, binding = 0) writeonly uniform image2D level;
layout(binding = 1) uniform sampler2D source;
layout(std140, binding = 0) uniform Band {
    int firstRow;
};
void main() {
    ivec2 size = imageSize(level);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(0, firstRow);
    if (p.x >= size.x || p.y >= size.y) {
        return;
    }
    vec2 footprint = vec2(textureSize(source, 0)) / vec2(size);
    ivec2 n = clamp(ivec2(ceil(footprint * 0.5)), ivec2(1), ivec2(8));
    vec2 texel = 1.0 / vec2(textureSize(source, 0));
    vec2 centre = (vec2(p) + 0.5) / vec2(size);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < n.y; ++y) {
        for (int x = 0; x < n.x; ++x) {
            vec2 offset = ((vec2(x, y) + 0.5) / vec2(n) - 0.5) * footprint * texel;
            sum += textureLod(source, centre + offset, 0.0);
        }
    }
    imageStore(level, p, sum / float(n.x * n.y));
}
)";

} // namespace

GLuint MetalSharedResources::levelProgram() {
    std::lock_guard lock(levelProgramMutex_);
    if (levelProgram_ != 0 && levelProgramGeneration_ == generation_) {
        return levelProgram_;
    }
    levelProgram_ = 0;
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    const GLuint program = gl != nullptr ? stagegl::linkComputeProgram(*gl, kLevelSource) : 0;
    if (program == 0) {
        return 0;
    }
    levelProgram_ = program;
    levelProgramGeneration_ = generation_;
    return levelProgram_;
}

std::shared_ptr<StagePipelineObject>
MetalSharedResources::linkKernel(QOpenGLFunctions_4_3_Core& gl, QOpenGLContext& context,
                                 const std::string& fileName, const std::string& source, ShaderOrigin origin,
                                 std::vector<std::string>& logLines) {
    std::string error;
    const GLuint scene = compileComputeShader(gl, source, error);
    if (scene == 0) {
        logLines.push_back(kLogPrefix + fileName + "): " + error);
        return nullptr;
    }
    const GLuint entry = compileComputeShader(gl, std::string(SceneKernelSource::entry()), error);
    if (entry == 0) {
        gl.glDeleteShader(scene);
        logLines.push_back(kLogPrefix + fileName + "): " + error);
        return nullptr;
    }
    const GLuint program = linkSceneProgram(gl, scene, entry, error);
    gl.glDeleteShader(scene);
    gl.glDeleteShader(entry);
    if (program == 0) {
        logLines.push_back(kLogPrefix + fileName +
                           "): " + (definesKernel(source) ? error : "missing kernel render_stage_kernel"));
        return nullptr;
    }
    auto pipeline = std::make_shared<StagePipelineObject>();
    pipeline->program = program;
    pipeline->generation = generation_;
    trackObject(GLObjectKind::program, pipeline->program);
    if (origin == ShaderOrigin::theme && !runTrialFrame(gl, context, pipeline)) {
        logLines.push_back(kLogPrefix + fileName + "): trial frame did not finish within " +
                           std::to_string(trialFrameTimeoutMs) + " ms");
        return nullptr;
    }
    return pipeline;
}

void MetalSharedResources::offerTileListPrograms(StagePipelineObject& pipeline, const std::string& fileName,
                                                 const std::string& source) {
    if (source.compare(0, 8, "#version") != 0 || source.find('\n') == std::string::npos ||
        programBuilder_ == nullptr || StageProgramBuilder::switchedOff()) {
        return;
    }
    pipeline.tileListSource = source;
    pipeline.fileName = fileName;
    StageProgramBuilder* builder = programBuilder_.get();
    pipeline.requestTileSet = [builder](const StagePipelineObject& p, std::uint32_t leftOut,
                                        const StageTextureBindings& bindings) {
        builder->request(p, leftOut, bindings);
    };
}

// Runs one 16 x 16 frame of the program with neutral inputs and waits for it at most
// trialFrameTimeoutMs; a program that does not finish, or that resets the context, fails.
bool MetalSharedResources::runTrialFrame(QOpenGLFunctions_4_3_Core& glFunctions, QOpenGLContext& context,
                                         const StagePipeline& pipeline) {
    QOpenGLFunctions_4_3_Core* gl = &glFunctions;
    StageTexture output = stagegl::makeOutputTexture(16, 16);
    if (output == nullptr) {
        return false;
    }
    BgUniforms bg{};
    bg.resolutionAndTex = {16, 16, 1, 1};
    bg.timeAndFlags = {1, 1, 0.5f, 0.5f};
    ParticleUniforms particles{};
    particles.resAndTime = {16, 16, 1, 0};
    particles.petalTint = {1, 1, 1, 0};
    const std::vector<char> zeros(128 * sizeof(ParticleInstanceGPU), 0);
    GLuint buffers[5] = {};
    gl->glGenBuffers(5, buffers);
    const std::size_t sizes[5] = {sizeof bg, sizeof particles, 128 * sizeof(ParticleInstanceGPU),
                                  28 * sizeof(KoiInstanceGPU), 32 * 16};
    const void* data[5] = {&bg, &particles, zeros.data(), zeros.data(), zeros.data()};
    for (int i = 0; i < 5; ++i) {
        const GLenum target = i < 2 ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
        gl->glBindBuffer(target, buffers[i]);
        gl->glBufferData(target, static_cast<GLsizeiptr>(sizes[i]), data[i], GL_STATIC_DRAW);
        gl->glBindBufferBase(target, static_cast<GLuint>(i), buffers[i]);
    }
    for (GLuint unit = 1; unit <= 4; ++unit) {
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_2D, fallbackBlackTexture->id);
        gl->glBindSampler(unit, linearSampler);
    }
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindImageTexture(0, output->id, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl->glUseProgram(pipeline->program);
    // Some drivers run a dispatch before returning from it; the clock covers both kinds.
    const auto now = [this] { return trialClock ? trialClock() : std::chrono::steady_clock::now(); };
    const auto started = now();
    gl->glDispatchCompute(1, 1, 1);
    GLsync fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const GLenum waited = gl->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                                               static_cast<GLuint64>(trialFrameTimeoutMs) * 1000000ull);
    gl->glDeleteSync(fence);
    gl->glUseProgram(0);
    gl->glDeleteBuffers(5, buffers);
    const auto elapsed = now() - started;
    bool finished = (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) &&
                    elapsed <= std::chrono::milliseconds(trialFrameTimeoutMs);
    if (robust_ && contextWasReset(context)) {
        finished = false;
    }
    return finished && gl->glGetError() == GL_NO_ERROR;
}
