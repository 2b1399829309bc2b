#include "platform/HeifImageFormat.h"

#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QSize>
#include <QVariant>
#include <QtPlugin>

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// As large as any picture the programs take (a 16384-pixel side), and a file no photo comes near.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxFileBytes = qint64(512) << 20;

bool looksLikeHeif(QIODevice* device) {
    const QByteArray head = device->peek(12);
    return head.size() == 12 && heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                                    12) == heif_filetype_yes_supported;
}

// The colours the file's pixels are in: its ICC profile, or the Display P3 that phones name by its
// code points; none (sRGB, as any picture without a profile is taken) otherwise.
QColorSpace colourSpaceOf(const heif_image_handle* handle) {
    const std::size_t iccBytes = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccBytes > 0 && iccBytes <= (std::size_t(4) << 20)) {
        QByteArray icc(static_cast<qsizetype>(iccBytes), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            if (space.isValid()) {
                return space;
            }
        }
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) {
        return {};
    }
    const bool displayP3 = nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1 &&
                           nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1;
    heif_nclx_color_profile_free(nclx);
    return displayP3 ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace();
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// Reads the primary picture of a HEIF file, turned upright as the file says, in the colours it names.
class HeifImageHandler final : public QImageIOHandler {
public:
    bool canRead() const override {
        if (device() && looksLikeHeif(device())) {
            setFormat("heif");
            return true;
        }
        return false;
    }

    bool read(QImage* image) override {
        if (!decode()) {
            return false;
        }
        *image = std::move(*decoded_);
        decoded_.reset();
        decodeTried_ = false;
        return true;
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }

    // The size as shown, from the decoded picture: libheif releases differ on whether a handle's
    // size is the stored one or the one after the file's turn. The picture decoded here is the one
    // read() then hands out.
    QVariant option(ImageOption option) const override {
        auto* self = const_cast<HeifImageHandler*>(this);
        if (option != Size || !self->decode()) {
            return {};
        }
        return self->decoded_->size();
    }

private:
    // Decodes the primary picture once; false when it can't be.
    bool decode() {
        if (!decodeTried_) {
            decodeTried_ = true;
            decoded_ = decodePicture();
        }
        return decoded_.has_value();
    }

    std::optional<QImage> decodePicture() {
        if (!open()) {
            return std::nullopt;
        }
        const bool alpha = heif_image_handle_has_alpha_channel(handle_.get()) != 0;
        heif_image* decoded = nullptr;
        const heif_error error =
            heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
        const std::unique_ptr<heif_image, ImageRelease> owned(decoded);
        if (error.code != heif_error_Ok || !decoded) {
            return std::nullopt;
        }
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // 8 bits a channel, as asked for (libheif brings deeper photos down to that).
        const int bitsPerPixel = heif_image_get_bits_per_pixel(decoded, heif_channel_interleaved);
        if (!plane || bitsPerPixel != (alpha ? 32 : 24) || width < 1 || height < 1 || width > kMaxSide ||
            height > kMaxSide || stride < width * (alpha ? 4 : 3)) {
            return std::nullopt;
        }
        QImage picture(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (picture.isNull()) {
            return std::nullopt;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
        for (int y = 0; y < height; ++y) {
            std::memcpy(picture.scanLine(y), plane + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
        }
        const QColorSpace space = colourSpaceOf(handle_.get());
        if (space.isValid()) {
            picture.setColorSpace(space);
        }
        return picture;
    }

    // Reads the file and finds its primary picture, once; false when it is no HEIF file we can read.
    bool open() {
        if (opened_) {
            return handle_ != nullptr;
        }
        opened_ = true;
        if (!device() || !looksLikeHeif(device())) {
            return false;
        }
        data_ = device()->read(kMaxFileBytes + 1);
        if (data_.isEmpty() || data_.size() > kMaxFileBytes) {
            return false;
        }
        context_.reset(heif_context_alloc());
        if (!context_) {
            return false;
        }
        heif_context_set_maximum_image_size_limit(context_.get(), kMaxSide);
        heif_image_handle* handle = nullptr;
        if (heif_context_read_from_memory_without_copy(context_.get(), data_.constData(),
                                                       static_cast<std::size_t>(data_.size()), nullptr)
                    .code != heif_error_Ok ||
            heif_context_get_primary_image_handle(context_.get(), &handle).code != heif_error_Ok) {
            return false;
        }
        handle_.reset(handle);
        // A picture larger than the programs take is refused before it is decoded, by the size it shows
        // and the size it is stored at (which a crop may hide).
        const auto fits = [](int side) { return side >= 1 && side <= kMaxSide; };
        const int storedWidth = heif_image_handle_get_ispe_width(handle);
        const int storedHeight = heif_image_handle_get_ispe_height(handle);
        if (!fits(heif_image_handle_get_width(handle)) || !fits(heif_image_handle_get_height(handle)) ||
            (storedWidth != 0 && !fits(storedWidth)) || (storedHeight != 0 && !fits(storedHeight))) {
            handle_.reset();
            return false;
        }
        return true;
    }

    bool opened_ = false;
    bool decodeTried_ = false;
    std::optional<QImage> decoded_;
    QByteArray data_;
    std::unique_ptr<heif_context, ContextFree> context_;
    std::unique_ptr<heif_image_handle, HandleRelease> handle_;
};

} // namespace

class HeifImagePlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "HeifImageFormat.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "heic" || format == "heif") {
            return CanRead;
        }
        if (!format.isEmpty() || !device || !device->isReadable()) {
            return {};
        }
        return looksLikeHeif(device) ? Capabilities(CanRead) : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new HeifImageHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

const QStaticPlugin qt_static_plugin_HeifImagePlugin();

namespace platform {

void useHeifImageFormat() {
    static std::once_flag registered;
    std::call_once(registered, [] { qRegisterStaticPluginFunction(qt_static_plugin_HeifImagePlugin()); });
}

} // namespace platform

#include "HeifImageFormat.moc"
