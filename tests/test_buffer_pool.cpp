/*
 * Checks that memory lent for decoded pictures is reused, kept within a bound and given back. The
 * cases about lending itself make a pool of their own, take buffers, drop them and compare
 * addresses and counts(). The decoding cases go through the pool of the current thread, which
 * outlives a single case, so they compare its figures before and after. A buffer goes back when
 * its pooled_buffer, or the last copy of the image made from it, is gone, so scopes and empty
 * assignments below steer the order.
 */
#include "tests/testing/fixture.h"
#include "pictures/picture_loading.h"
#include "pictures/buffer_pool.h"
#include "pictures/picture_decoders.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/upright_decode.h"

#include <QImageReader>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t mb = std::size_t(1) << 20;

// Writes every byte, as a decode does: a buffer handed out must be usable in full.
void fill(const pooled_buffer& buffer, int value)
{
    std::memset(buffer.data(), value, buffer.size());
}

}  // namespace

class test_buffer_pool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_picture_reading(); }

    void a_buffer_given_back_serves_the_next_picture_that_fits_data()
    {
        QTest::addColumn<int>("first_kb");
        QTest::addColumn<int>("second_kb");
        QTest::addColumn<bool>("reused");
        QTest::newRow("the same size") << 94000 << 94000 << true;
        QTest::newRow("a little smaller") << 94000 << 93000 << true;
        // The second request is 500 KB larger than the first, so it fits only because take rounds
        // the first one up by at least that much.
        QTest::newRow("a little larger, within the rounding") << 93000 << 93500 << true;
        QTest::newRow("larger") << 4000 << 94000 << false;
        QTest::newRow("small ones") << 300 << 200 << true;
    }
    void a_buffer_given_back_serves_the_next_picture_that_fits()
    {
        QFETCH(int, first_kb);
        QFETCH(int, second_kb);
        QFETCH(bool, reused);
        auto pool = std::make_shared<buffer_pool>();
        uchar* first_data = nullptr;
        {
            // Leaving this block gives the buffer back; without it the second take below could not
            // reuse the memory.
            const pooled_buffer first = pool->take(std::size_t(first_kb) * 1024);
            QVERIFY(first);
            QVERIFY(first.size() >= std::size_t(first_kb) * 1024);
            fill(first, 1);
            first_data = first.data();
            QCOMPARE(pool->counts().lent_bytes, first.size());
        }
        QCOMPARE(pool->counts().lent_bytes, std::size_t(0));
        const pooled_buffer second = pool->take(std::size_t(second_kb) * 1024);
        QVERIFY(second.size() >= std::size_t(second_kb) * 1024);
        fill(second, 2);
        // first_data points into memory the test no longer holds, so it is compared as an address
        // and not read.
        QCOMPARE(second.data() == first_data, reused);
        QCOMPARE(pool->counts().reused, reused ? 1 : 0);
        QCOMPARE(pool->counts().made, reused ? 1 : 2);
    }

    void the_smallest_idle_buffer_that_fits_is_lent()
    {
        auto pool = std::make_shared<buffer_pool>();
        pooled_buffer large = pool->take(60 * mb), small = pool->take(6 * mb);
        uchar* small_data = small.data();
        large = pooled_buffer();
        small = pooled_buffer();
        // 5 MB fits in both idle buffers, and the 60 MB one came back first; the 6 MB one must be
        // chosen all the same.
        const pooled_buffer fitted = pool->take(5 * mb);
        QCOMPARE(fitted.data(), small_data);
        QCOMPARE(pool->counts().idle_bytes, std::size_t(60 * mb));
    }

    void what_lies_idle_stays_within_the_bound_data()
    {
        QTest::addColumn<QList<int>>("given_back_mb");  // in this order
        QTest::addColumn<int>("bound_mb");
        QTest::addColumn<int>("idle_mb");
        QTest::newRow("all fit") << QList<int>{10, 20} << 40 << 30;
        // 10 + 20 + 16 is 46 MB, over the bound of 40; dropping the 10 MB given back first leaves
        // 36.
        QTest::newRow("the one idle longest goes") << QList<int>{10, 20, 16} << 40 << 36;
        // 50 MB alone is over 40, so it is not kept, and the 10 MB already idle stay.
        QTest::newRow("a picture larger than the pool is not kept") << QList<int>{10, 50} << 40 << 10;
        QTest::newRow("exactly the bound is kept") << QList<int>{40} << 40 << 40;
    }
    void what_lies_idle_stays_within_the_bound()
    {
        QFETCH(QList<int>, given_back_mb);
        QFETCH(int, bound_mb);
        QFETCH(int, idle_mb);
        auto pool = std::make_shared<buffer_pool>(std::size_t(bound_mb) * mb);
        std::vector<pooled_buffer> lent;
        for (int size : given_back_mb) {
            // Buffers gather in lent before any goes back; otherwise the 16 MB request could be
            // served by the idle 20 MB one and the sum would change.
            lent.push_back(pool->take(std::size_t(size) * mb));
            fill(lent.back(), 3);
        }
        for (pooled_buffer& buffer : lent)
            buffer = pooled_buffer();
        QCOMPARE(pool->counts().idle_bytes, std::size_t(idle_mb) * mb);
        QCOMPARE(pool->counts().lent_bytes, std::size_t(0));
    }

    void idle_buffers_go_back_to_the_system_after_a_while()
    {
        auto pool = std::make_shared<buffer_pool>();
        {
            const pooled_buffer one = pool->take(8 * mb), two = pool->take(100 * 1024);
        }
        // Read after both buffers came back, so at given_back + idle_time each has lain idle for
        // at least idle_time. Passing the time in spares the test the wait.
        const auto given_back = buffer_pool::clock::now();
        pool->release_idle(given_back - buffer_pool::idle_time);
        QVERIFY(pool->counts().idle_bytes > 8 * mb);
        pool->release_idle(given_back + buffer_pool::idle_time);
        QCOMPARE(pool->counts().idle_bytes, std::size_t(0));
        // And a picture after that is given fresh memory.
        const pooled_buffer again = pool->take(8 * mb);
        QCOMPARE(pool->counts().made, 3);
    }

    void an_image_keeps_its_buffer_until_its_last_copy_is_gone()
    {
        auto pool = std::make_shared<buffer_pool>();
        pooled_buffer buffer = pool->take(4 * mb);
        uchar* data = buffer.data();
        // 1024 pixels of 4 bytes make lines of 4096 bytes, and 1024 such lines fill the 4 MB
        // exactly. data was read before the move, since buffer is given up here.
        QImage image = std::move(buffer).into_image(data, 1024, 1024, 4096, QImage::Format_RGB32);
        image.fill(Qt::red);
        // QImage copies share their pixels, so once image is cleared shown alone keeps the buffer
        // lent.
        QImage shown = image;
        image = QImage();
        // The window still shows it: the next decode must not write over it.
        const pooled_buffer next = pool->take(4 * mb);
        QVERIFY(next.data() != data);
        std::memset(next.data(), 0, next.size());
        QCOMPARE(shown.pixelColor(512, 512), QColor(Qt::red));
        shown = QImage();
        QCOMPARE(pool->counts().idle_bytes, std::size_t(4 * mb));
    }

    void decodes_of_one_thread_reuse_its_buffers()
    {
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("a.jpg"), {2000, 1500});
        write_test_picture(QStringLiteral("b.jpg"), {2000, 1500}, QColor(200, 40, 40));
        buffer_pool& pool = buffer_pool::of_this_thread();
        const auto always = [] { return true; };
        (void)decode_jpeg(QStringLiteral("a.jpg"), {2000, 1500}, always);
        // The first decode's image is dropped at the end of its statement, so its buffer lies idle
        // when these figures are taken.
        const buffer_pool::figures before = pool.counts();
        const jpeg_decode b = decode_jpeg(QStringLiteral("b.jpg"), {2000, 1500}, always);
        QCOMPARE(b.outcome, jpeg_outcome::decoded);
        QCOMPARE(pool.counts().made, before.made);
        QCOMPARE(pool.counts().reused, before.reused + 1);
        // b's own pixels, in the right channels, not what a's decode left in the buffer.
        const QColor ours = b.image.pixelColor(1000, 750), theirs = QImage(QStringLiteral("b.jpg")).pixelColor(1000, 750);
        // JPEG decoders may round differently, hence the margin of 8; swapped channels would
        // exchange red and blue.
        QVERIFY2(std::abs(ours.red() - theirs.red()) < 8 && std::abs(ours.blue() - theirs.blue()) < 8,
                 qPrintable(ours.name() + u' ' + theirs.name()));
        // The upright copy of a picture stored on its side takes a second buffer of the pool.
        const QImage turned = turned_upright(b.image, QImageIOHandler::TransformationRotate90);
        QCOMPARE(turned.size(), QSize(1500, 2000));
        // A quarter turn clockwise brings the bottom left corner to the top left and the top right
        // to the bottom right.
        QCOMPARE(turned.pixelColor(0, 0), b.image.pixelColor(0, 1499));
        QCOMPARE(turned.pixelColor(1499, 1999), b.image.pixelColor(1999, 0));
    }

    void a_picture_over_the_decoders_limit_allocates_nothing()
    {
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("big.jpg"), {4000, 3000});
        buffer_pool& pool = buffer_pool::of_this_thread();
        const buffer_pool::figures before = pool.counts();
        // At 4 bytes a pixel, 4000 x 3000 takes 48,000,000 bytes, about 45.8 MB, over this limit.
        QImageReader::setAllocationLimit(40);
        const jpeg_decode whole = decode_jpeg(QStringLiteral("big.jpg"), {4000, 3000}, [] { return true; });
        const std::optional<upright_picture> upright = decode_upright(QStringLiteral("big.jpg"), [] { return true; });
        // Held at full size as its planes it takes 18 MB.
        QImageReader::setAllocationLimit(10);
        const jpeg_planes_decode planes = decode_jpeg_planes(QStringLiteral("big.jpg"), [] { return true; });
        const full_size_picture held = decode_full_size(QStringLiteral("big.jpg"), [] { return true; });
        // The limit holds for the whole process, and a failing QCOMPARE returns at once, so it is
        // put back before the first check.
        QImageReader::setAllocationLimit(picture_allocation_limit_mb);
        QCOMPARE(planes.outcome, jpeg_outcome::too_large);
        QVERIFY(held.isNull());
        QCOMPARE(whole.outcome, jpeg_outcome::too_large);
        QVERIFY(upright && !upright->ok());
        QCOMPARE(upright->problem, QStringLiteral("it cannot be decoded (it is too large to decode (over 40 MB))"));
        // Unchanged figures show that the size was refused before a buffer was taken.
        QCOMPARE(pool.counts().made, before.made);
        QCOMPARE(pool.counts().reused, before.reused);
        QCOMPARE(pool.counts().lent_bytes, before.lent_bytes);
    }
};

QTEST_MAIN(test_buffer_pool)
#include "test_buffer_pool.moc"
