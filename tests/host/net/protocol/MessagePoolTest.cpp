// The per-thread caches behind script messages: memory is reused only once it is free, never
// kept beyond the caps, given back when its thread ends, and messages that move between threads
// (built on one, dropped on the other) keep their content intact. Under AddressSanitizer a
// cached block is poisoned, so a block handed out while still in use is reported as well.
#include "host/net/protocol/MessagePool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "host/net/NetFixture.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using host::DefMessage;
using host::IoBuffer;
using host::MessageMgr;
using host::MessagePtr;
using W = host::WireFormat;
using net_test::AddSchema;
using net_test::Bytes;
using net_test::Content;
using net_test::Reader;
namespace pool = host::pool;

constexpr int kPlayer = 60;
constexpr int kItem = 61;

// Longer than the small-string buffer: a string whose storage is lost or shared shows.
std::string Text(int k, int i) {
    std::string text = "a text long enough for the heap ";
    text += std::to_string(k);
    text += '/';
    text += std::to_string(i);
    return text;
}

// The content of message number k: lists whose lengths vary with k, so reused vectors are
// refilled to other sizes than they had.
std::shared_ptr<DefMessage> Build(int k) {
    auto msg = host::MakeDefMessage(kPlayer, 1);
    const int n = 1 + k % 5;
    auto tags = pool::ListCache<std::string>::Take();
    auto nums = pool::ListCache<std::int32_t>::Take();
    auto items = pool::ListCache<MessagePtr>::Take();
    for (int i = 0; i < n; ++i) {
        tags.push_back(Text(k, i));
        nums.push_back(k * 10 + i);
        auto item = host::MakeDefMessage(kItem, 1);
        item->Set("label", Text(k, -i));
        item->Set("n", k + i);
        items.push_back(item);
    }
    msg->Set("id", k);
    msg->Set("tags", std::move(tags));
    msg->Set("nums", std::move(nums));
    msg->Set("items", std::move(items));
    return msg;
}

// Message k as the receiving side makes it: encoded, then parsed into a new message.
std::shared_ptr<DefMessage> Received(int k) {
    IoBuffer io(0);
    Build(k)->Gen(io);
    IoBuffer in = Reader(Content(io));
    auto msg =
        std::static_pointer_cast<DefMessage>(MessageMgr::Instance().Get(kPlayer)->CreateMsg());
    if (!msg->Parse(in)) return nullptr;
    return msg;
}

// True when `msg` holds exactly what Build(k) put in.
bool Holds(const DefMessage& msg, int k) {
    const int n = 1 + k % 5;
    const auto* tags = std::get_if<std::vector<std::string>>(msg.Get("tags"));
    const auto* nums = std::get_if<std::vector<std::int32_t>>(msg.Get("nums"));
    const auto* items = msg.GetList("items");
    if (msg.GetI("id") != k || !tags || !nums || !items) return false;
    if (tags->size() != size_t(n) || nums->size() != size_t(n) || items->size() != size_t(n))
        return false;
    for (int i = 0; i < n; ++i) {
        const auto* item = (*items)[size_t(i)]->AsDef();
        if ((*tags)[size_t(i)] != Text(k, i) || (*nums)[size_t(i)] != k * 10 + i || !item ||
            item->GetS("label") != Text(k, -i) || item->GetI("n") != k + i)
            return false;
    }
    return true;
}

class MessagePoolTest : public net_test::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_TRUE(AddSchema(kPlayer, 1,
                              {{"id", 1, W::INT},
                               {"tags", 2, W::STRING_ARRAY},
                               {"nums", 3, W::INT_ARRAY},
                               {"items", 4, W::LIST, 0, "", kItem}}));
        ASSERT_TRUE(AddSchema(kItem, 1, {{"label", 1, W::STRING}, {"n", 2, W::INT}}));
    }
};

// A one-way hand-over of messages between two threads, at most kDepth in flight, so that the
// two sides run side by side.
class Channel {
public:
    static constexpr size_t kDepth = 16;
    void Push(std::shared_ptr<DefMessage> msg) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < kDepth; });
        queue_.push_back(std::move(msg));
        changed_.notify_all();
    }
    std::shared_ptr<DefMessage> Pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        auto msg = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return msg;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<DefMessage>> queue_;
};

TEST_F(MessagePoolTest, MessagesBuiltOnOneThreadAndDroppedOnAnotherKeepTheirContent) {
    // As on the network: one thread makes messages (its cache runs dry and refills from the
    // depot), keeps its last few alive while it makes more, and hands every one to the other
    // thread, which checks it and drops it (its cache fills and spills to the depot).
    constexpr int kMessages = 1500;
    constexpr size_t kKept = 6;
    Channel channel;
    std::atomic<int> bad{0};
    std::thread consumer([&] {
        for (int i = 0; i < kMessages; ++i) {
            auto msg = channel.Pop();
            if (!Holds(*msg, msg->GetI("id"))) ++bad;
        }
    });
    std::thread producer([&] {
        std::deque<std::pair<int, std::shared_ptr<DefMessage>>> kept;
        for (int k = 0; k < kMessages; ++k) {
            auto msg = k % 2 ? Received(k) : Build(k);
            if (!msg) {
                ++bad;
                msg = Build(k);
            }
            kept.emplace_back(k, msg);
            channel.Push(std::move(msg));
            if (kept.size() > kKept) {
                if (!Holds(*kept.front().second, kept.front().first)) ++bad;
                kept.pop_front();
            }
        }
        for (const auto& [k, msg] : kept)
            if (!Holds(*msg, k)) ++bad;
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(MessagePoolTest, CachesReuseFreedMemoryUpToTheirCapsAndFreeItWithTheirThread) {
    // A thread of its own: its caches are released when it ends (a block or vector kept past
    // that is reported as a leak under AddressSanitizer).
    std::thread([] {
        std::vector<std::shared_ptr<DefMessage>> held;
        for (int k = 0; k < 200; ++k)
            held.push_back(Received(k));
        for (int k = 0; k < 200; ++k)
            EXPECT_TRUE(held[size_t(k)] && Holds(*held[size_t(k)], k)) << k;
        held.clear();  // some 800 blocks and 600 lists
        EXPECT_GT(pool::CachedBlocks(), pool::kMaxCachedBlocks / 2);
        EXPECT_LE(pool::CachedBlocks(), pool::kMaxCachedBlocks);
        EXPECT_LE(pool::CachedLists(), 3 * pool::kMaxCachedLists);
        EXPECT_LE(pool::DepotBlocks(), pool::kMaxDepotChains * pool::kMaxCachedBlocks / 2);
        EXPECT_LE(pool::DepotLists(), 3 * pool::kMaxDepotLists);

        // Made from the cache: a message of 3 items takes 4 blocks and its 3 lists.
        const size_t blocks = pool::CachedBlocks();
        const size_t lists = pool::CachedLists();
        auto again = Received(2);
        ASSERT_TRUE(again && Holds(*again, 2));
        EXPECT_EQ(pool::CachedBlocks(), blocks - 4);
        EXPECT_EQ(pool::CachedLists(), lists - 3);
        again.reset();
        EXPECT_EQ(pool::CachedBlocks(), blocks);
        EXPECT_EQ(pool::CachedLists(), lists);

        // Storage beyond the per-list cap is freed, not kept.
        auto big = host::MakeDefMessage(kPlayer, 1);
        big->Set("nums", std::vector<std::int32_t>(pool::kMaxListBytes, 7));
        big.reset();
        EXPECT_EQ(pool::CachedLists(), lists);
    }).join();
}

TEST_F(MessagePoolTest, ACutListLeavesTheListStoredBeforeUnchanged) {
    // The same field twice: the second run of elements is cut short, so the parse fails and
    // keeps what the first run stored, in a list parsed in place.
    const Bytes strings = {0x01, 0x02, 0x10, 0x01, 0x01, 'a', 0x10, 0x03, 0x01, 'b'};
    auto msg = host::MakeDefMessage(kPlayer, 1);
    IoBuffer io = Reader(strings);
    EXPECT_FALSE(msg->Parse(io));
    EXPECT_EQ(std::get<std::vector<std::string>>(*msg->Get("tags")), std::vector<std::string>{"a"});

    const Bytes items = {0x01, 0x02, 0x25, 0x00, 0x00,  0x01, kItem, 0x01, 0x01, 0x11, 0x05,
                         0x25, 0x00, 0x00, 0x02, kItem, 0x01, 0x01,  0x11, 0x06, 0x01};
    msg = host::MakeDefMessage(kPlayer, 1);
    io = Reader(items);
    EXPECT_FALSE(msg->Parse(io));
    const auto* list = msg->GetList("items");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->AsDef()->GetI("n"), 5);
}

}  // namespace
