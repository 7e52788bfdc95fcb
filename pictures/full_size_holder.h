#pragma once

#include "pictures/full_size_picture.h"
#include "pictures/picture_key.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

// The picture a person rests on, decoded whole at its own size on the display worker and held,
// so that a zoomed view at 100 % and above is cut from it at once instead of decoded. One a
// window; let go at the next step. Only a window that zooms wants it (off until it says so).
class full_size_holder : public QObject {
    Q_OBJECT
public:
    explicit full_size_holder(QObject* parent = nullptr);
    ~full_size_holder() override;

    // How long the person rests on a picture before it is decoded at full size: a step at a
    // person's pace is quicker, so stepping never decodes pictures at full size that are
    // stepped past.
    static constexpr int after_ms = 300;

    void set_wanted(bool wanted) { wanted_ = wanted; }
    // The picture shown now: decoded whole once the person has rested on it for after_ms.
    void rest_on(const picture_key& shown);
    // A step: the held picture and any decode of it go.
    void drop();
    // Whether the picture shown is held at full size.
    bool holds() const { return full_.has_value(); }

    enum class cut_outcome {
        not_held,  // decode the part instead
        cut,       // `part` holds it
        outdated,  // the file changed since it was decoded: read the picture anew
    };
    // The part `area` at `pixels` of the picture on show (`shown`), cut from the held picture
    // when it is held for it and the part is at 100 %: below, a part is decoded at a reduced
    // DCT scale, which a scaled cut would not match.
    cut_outcome cut(const picture_key& shown, QRect area, QSize pixels, QImage& part);

private:
    void decode();

    bool wanted_ = false;
    QTimer rest_timer_;
    std::optional<picture_key> resting_;
    struct held {
        picture_key key;
        full_size_picture picture;
    };
    std::optional<held> full_;
    std::shared_ptr<std::atomic<bool>> live_;  // the full-size decode under way
};
