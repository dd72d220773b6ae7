/*
 * Checks a copy-on-write list, in which copies share one block of items until one side changes and
 * a change must not show on the other side. A table pairs each changing call with the contents it
 * leaves, and one test runs that table on the copy and then on the original. The other tests look
 * at when a block is shared, replaced or kept, and at a copy read and dropped on a second thread
 * while the first thread changes its list.
 */
#include "raravu_rarive/core/shared_vector.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace raravu_rarive;

namespace {

using Texts = SharedVector<QString>;

// The `after` lists in changes() are worked out from exactly these three items, so a different
// start value means redoing the table.
const std::vector<QString> ABC{"a", "b", "c"};

struct Change {
    const char* path;
    // Gets a list holding a, b, c; several rows index up to 2 or step back from the end, so a
    // shorter list would be out of range.
    std::function<void(Texts&)> apply;
    std::vector<QString> after;
};

// Every way the code can change a list, each with what it leaves.
const std::vector<Change>& changes() {
    static const std::vector<Change> list{
        {"operator[]", [](Texts& v) { v[1] = "x"; }, {"a", "x", "c"}},
        {"front", [](Texts& v) { v.front() = "x"; }, {"x", "b", "c"}},
        {"back", [](Texts& v) { v.back() = "x"; }, {"a", "b", "x"}},
        {"begin", [](Texts& v) { *v.begin() = "x"; }, {"x", "b", "c"}},
        {"end", [](Texts& v) { *(v.end() - 1) = "x"; }, {"a", "b", "x"}},
        {"data", [](Texts& v) { v.data()[2] = "x"; }, {"a", "b", "x"}},
        {"edit", [](Texts& v) { v.edit()[0] = "x"; }, {"x", "b", "c"}},
        {"push_back", [](Texts& v) { v.push_back("x"); }, {"a", "b", "c", "x"}},
        {"push_back moved", [](Texts& v) { QString x = "x"; v.push_back(std::move(x)); }, {"a", "b", "c", "x"}},
        {"emplace_back", [](Texts& v) { v.emplace_back(QStringLiteral("x")); }, {"a", "b", "c", "x"}},
        {"pop_back", [](Texts& v) { v.pop_back(); }, {"a", "b"}},
        {"clear", [](Texts& v) { v.clear(); }, {}},
        // Positions taken from the shared block, before the change gives this side its own.
        {"insert one", [](Texts& v) { v.insert(std::as_const(v).begin() + 1, QStringLiteral("x")); }, {"a", "x", "b", "c"}},
        {"insert range",
         [](Texts& v) {
             // as_const picks the reading end(), so the position still points into the shared
             // block when insert is called.
             const std::vector<QString> more{"x", "y"};
             v.insert(std::as_const(v).end(), more.begin(), more.end());
         },
         {"a", "b", "c", "x", "y"}},
        {"erase one", [](Texts& v) { v.erase(std::as_const(v).begin()); }, {"b", "c"}},
        {"erase range", [](Texts& v) { v.erase(std::as_const(v).begin() + 1, std::as_const(v).end()); }, {"a"}},
        {"assignment", [](Texts& v) { v = std::vector<QString>{"x"}; }, {"x"}},
    };
    return list;
}

}  // namespace

TEST(SharedVector, ACopySharesItsItemsUntilEitherSideChanges) {
    const Texts original(ABC);
    Texts copy = original;
    EXPECT_TRUE(copy.shares_with(original));
    EXPECT_EQ(std::as_const(copy).data(), original.data());  // reading never copies
    EXPECT_EQ(copy, original);
    // A list built anew from the same items has its own block, which separates equality of items
    // from sharing.
    copy = Texts(ABC);
    EXPECT_FALSE(copy.shares_with(original));
    EXPECT_EQ(copy, original);  // equal by value in separate blocks
    EXPECT_EQ(original, ABC);
    EXPECT_NE(original, std::vector<QString>{"a"});
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Texts(), std::vector<QString>{});

    // Once the other copy is dropped, a change is made in place.
    Texts alone(ABC);
    { const Texts dropped = alone; }
    // The inner scope has ended, so alone is the sole holder. The address is read through as_const
    // because the plain data() counts as a change.
    const QString* block = std::as_const(alone).data();
    alone[0] = "x";
    EXPECT_EQ(std::as_const(alone).data(), block);

    Texts empty;
    const Texts other = empty;
    empty.push_back("x");
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(empty, std::vector<QString>{"x"});
}

TEST(SharedVector, EveryChangeLeavesTheOtherCopyAsItWas) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.path);
        // The copy changed, then the original changed: each side is left alone by the other.
        Texts original(ABC);
        Texts copy = original;
        change.apply(copy);
        EXPECT_EQ(copy, change.after);
        EXPECT_EQ(original, ABC);
        EXPECT_FALSE(copy.shares_with(original));

        // The change above left the two lists in separate blocks, so a new copy is needed to make
        // original share again before it is changed in turn.
        Texts kept = original;
        change.apply(original);
        EXPECT_EQ(original, change.after);
        EXPECT_EQ(kept, ABC);
    }
}

TEST(SharedVector, ACopyReadAndDroppedOnAnotherThreadSeesOnlyTheItemsItWasMadeWith) {
    std::vector<QString> items;
    for (int i = 0; i < 1000; ++i) items.push_back(QString::number(i));
    Texts list(items);
    for (int round = 0; round < 50; ++round) {
        Texts copy = list;
        std::atomic<bool> unchanged{true};
        // The copy is moved in, so the thread holds the only second reference and gives it up
        // itself in clear(); mutable is what lets it do so.
        std::thread reader([copy = std::move(copy), &items, &unchanged]() mutable {
            for (int pass = 0; pass < 3; ++pass) {
                if (copy != items) unchanged = false;
            }
            copy.clear();
        });
        // The plain loop uses the changing begin(). Depending on how far the reader has come, the
        // block is still shared or already free, and both orders must leave the reader's items
        // alone.
        for (QString& item : list) item += u'x';
        reader.join();
        ASSERT_TRUE(unchanged) << "round " << round;
        // Has to follow join(), since the reader compares against items by reference. Item 7 is
        // "7" in round 0 and "7x" in round 1.
        items = list.vector();
    }
}
