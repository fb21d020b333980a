// The event tree and the six event lists: parents, list order by inherited priority, kinds,
// inheritance over levels, missing events, and a property against a plain reference.
#include <algorithm>
#include <random>

#include "foundation/error_report.h"
#include "tests/engine/calendar_fixture.h"

using namespace gamefile;

namespace {

class EventLists : public CalendarGame {};

// The events of a list, in order.
std::vector<uint32_t> ListEvents(uint32_t list) {
    std::vector<uint32_t> events;
    for (uint32_t i = 0; i < GetEventListCount(list); ++i) events.push_back(GetEventListItem(list, i)->dwEvent);
    return events;
}

Schedule Sched(uint32_t event, uint32_t group, uint32_t inherit, uint32_t priority = 0, uint32_t owner = 0) {
    Schedule s;
    s.event = event;
    s.group = group;
    s.inherit = inherit;
    s.priority = priority;
    s.owner = owner;
    return s;
}

Group G(uint32_t inherit, uint32_t priority = 0, uint32_t owner = 0) {
    Group g;
    g.inherit = inherit;
    g.priority = priority;
    g.owner = owner;
    return g;
}

Builder WithEvents(uint32_t n) {
    Builder b;
    b.Title("lists");
    for (uint32_t e = 0; e < n; ++e) {
        Event ev;
        ev.name = "e" + std::to_string(e);
        b.AddEvent(e, ev);
    }
    return b;
}

}  // namespace

TEST_F(EventLists, ParentsFollowTheTree) {
    Builder b = WithEvents(1);
    b.TreeNode(0, 4).TreeNode(1, 7).TreeNode(2, 9).TreeNode(1, 8);
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(GetEventGroupParent(7), 4);
    EXPECT_EQ(GetEventGroupParent(8), 4);
    EXPECT_EQ(GetEventGroupParent(9), 7);
    EXPECT_EQ(GetEventGroupParent(4), -1);
    EXPECT_EQ(GetEventGroupParent(5), -1);
}

TEST_F(EventLists, OrderKindsAndInheritance) {
    Builder b = WithEvents(16);
    // Groups: 0 (top) gives kind 1 and priority 5; 1 under 0; 2 under 1 gives the owner; 3 at the
    // top gives kind 5; 6 is not in the tree.
    for (uint32_t g : {0u, 1u, 2u, 3u, 6u}) b.AddGroup(g, Group{});
    b.AddGroup(0, G(0x0011, 5));
    b.AddGroup(2, G(0x0200, 0, 3));
    b.AddGroup(3, G(0x0005));
    b.AddGroup(6, G(0x0001));
    b.TreeNode(0, 3).TreeNode(0, 0).TreeNode(1, 1).TreeNode(2, 2);
    b.AddSchedule(Sched(0, 0, 0));              // kind 1, priority 5 from group 0
    b.AddSchedule(Sched(1, 2, 0));              // kind 1 and priority 5 over three levels, owner 3
    b.AddSchedule(Sched(2, 0, 0x0010, 5));      // equal priority: after 0 (same group, record order)
    b.AddSchedule(Sched(3, 1, 0x0010, 3));      // priority 3
    b.AddSchedule(Sched(4, 1, 0x0010, 9));      // priority 9: first
    b.AddSchedule(Sched(5, 0, 0x0010, 0xFFFFFFFFu));  // no priority (-1): before everything
    b.AddSchedule(Sched(6, 0, 0x0010, 0xFFFFFFFEu));
    b.AddSchedule(Sched(7, 3, 0x0017));         // kind 7: no list
    b.AddSchedule(Sched(8, 3, 0x0019));         // kind 9: no list
    b.AddSchedule(Sched(9, 3, 0x0012));         // kind 2 of its own
    b.AddSchedule(Sched(10, 3, 0));             // kind 5 from group 3
    b.AddSchedule(Sched(11, 6, 0x0011));        // group outside the tree: no list
    b.AddSchedule(Sched(40, 0, 0x0011));        // no such event: no list
    b.AddSchedule(Sched(12, 3, 0x0016));        // kind 6
    b.AddSchedule(Sched(12, 3, 0x0016));        // one event in two schedules: two entries
    b.AddSchedule(Sched(13, 3, 0x0013));        // kind 3
    b.AddSchedule(Sched(14, 3, 0x0014));        // kind 4
    ASSERT_EQ(Load(b), 1);
    // Tree order: group 3 first, then 0, 1, 2.
    EXPECT_EQ(ListEvents(EVTLIST_CALENDAR), (std::vector<uint32_t>{5, 6, 4, 0, 2, 1, 3}));
    EXPECT_EQ(ListEvents(EVTLIST_MAPMOVE), (std::vector<uint32_t>{9}));
    EXPECT_EQ(ListEvents(EVTLIST_APPOINTMENT), (std::vector<uint32_t>{13}));
    EXPECT_EQ(ListEvents(EVTLIST_MISSEDAPPOINTMENT), (std::vector<uint32_t>{14}));
    EXPECT_EQ(ListEvents(EVTLIST_PHONE), (std::vector<uint32_t>{10}));
    EXPECT_EQ(ListEvents(EVTLIST_ENDING), (std::vector<uint32_t>{12, 12}));
    // The owner inherited over three levels is kept with the entry.
    const std::vector<uint32_t> cal = ListEvents(EVTLIST_CALENDAR);
    const size_t at = static_cast<size_t>(std::find(cal.begin(), cal.end(), 1u) - cal.begin());
    EXPECT_EQ(GetEventListOwner(EVTLIST_CALENDAR, static_cast<uint32_t>(at)), 3);
    EXPECT_EQ(GetEventListPriority(EVTLIST_CALENDAR, static_cast<uint32_t>(at)), 5u);
    // Rebuilding gives the same lists.
    BuildEventLists();
    EXPECT_EQ(ListEvents(EVTLIST_CALENDAR), cal);
}

TEST_F(EventLists, BrokenTreesAreError161) {
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> nodes;  // depth, group
    } rows[] = {
        {"group 1000", {{0, 0}, {1, 1000}}},
        {"depth 999", {{0, 0}, {999, 1}}},
        {"first depth 1", {{1, 0}}},
        {"a jump of two levels", {{0, 0}, {2, 1}}},
        {"a group met twice", {{0, 4}, {1, 7}, {2, 4}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Builder b = WithEvents(1);
        for (const auto& [d, g] : r.nodes) b.TreeNode(d, g);
        ResetFoundationExitRequest();
        ResetAppExitForTest();
        const size_t before = boxes.Boxes().size();
        EXPECT_EQ(Load(b), 0);
        ASSERT_EQ(boxes.Boxes().size(), before + 1);
        EXPECT_NE(boxes.Boxes().back().strText.find("GF_BLOCK_EVT_EVTTREE"), std::string::npos)
            << boxes.Boxes().back().strText;
        FreeGameFileData();
    }
    // A sound tree with returns to lower depths loads.
    Builder ok = WithEvents(1);
    ok.TreeNode(0, 1).TreeNode(1, 2).TreeNode(2, 3).TreeNode(0, 4).TreeNode(1, 5);
    EXPECT_EQ(Load(ok), 1);
}

// Random sound trees and 5,000 schedules against a plain reference: keys computed once, the
// schedules taken in tree order and then record order, a stable sort by unsigned priority.
TEST_F(EventLists, RandomGamesEqualAPlainReference) {
    std::mt19937 rng(20261219);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Builder b = WithEvents(300);
        const uint32_t groups = 60;
        std::vector<uint32_t> order(groups);
        for (uint32_t g = 0; g < groups; ++g) order[g] = g;
        std::shuffle(order.begin(), order.end(), rng);
        uint32_t depth = 0;
        for (uint32_t i = 0; i < groups - 5; ++i) {  // five groups stay outside the tree
            depth = i == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, std::min(depth + 1, 7u))(rng);
            b.TreeNode(depth, order[i]);
        }
        const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 0xF};
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t kind = rng() % 2 ? kinds[rng() % 10] : 0;
            const uint32_t prio = rng() % 2 ? 0x10 : 0;
            b.AddGroup(g, G(kind | prio, rng() % 4, 0));
        }
        for (int i = 0; i < 5000; ++i) {
            const uint32_t kind = rng() % 3 ? 0 : kinds[rng() % 10];
            const uint32_t prio = rng() % 3 ? 0 : 0x10;
            const uint32_t priority = rng() % 8 == 0 ? 0xFFFFFFFFu : rng() % 4;
            b.AddSchedule(Sched(rng() % 320, order[rng() % groups], kind | prio, priority));
        }
        ASSERT_EQ(Load(b), 1);
        // The reference.
        std::vector<std::vector<uint32_t>> expected(EVTLIST_COUNT);
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> met(EVTLIST_COUNT);  // priority, event
        const VBUFFER* tree = &g_GameDataBlock[GF_BLOCK_EVT_EVTTREE];
        const VBUFFER* schedules = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
        for (uint32_t n = 0; n < tree->dwCount; ++n) {
            const auto* node = reinterpret_cast<const EVTTREENODE*>(GetBlockItem(tree, n, nullptr));
            for (uint32_t i = 0; i < schedules->dwCount; ++i) {
                const auto* s = reinterpret_cast<const EVTSCHDL*>(GetBlockItem(schedules, i, nullptr));
                if (s->dwGroup != node->dwGroup || GetEvtRecord(s->dwEvent) == nullptr) continue;
                const int32_t kind = GetEventKindInherited(s);
                if (kind < 1 || kind > 6) continue;
                met[kind - 1].push_back({static_cast<uint32_t>(GetEventPriorityInherited(s)), s->dwEvent});
            }
        }
        size_t total = 0;
        for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) {
            std::stable_sort(met[k].begin(), met[k].end(), [](auto& a, auto& c) { return a.first > c.first; });
            for (const auto& [p, e] : met[k]) expected[k].push_back(e);
            EXPECT_EQ(ListEvents(k), expected[k]) << k;
            for (uint32_t i = 0; i < GetEventListCount(k); ++i)
                EXPECT_EQ(GetEventListPriority(k, i), met[k][i].first);
            total += expected[k].size();
        }
        EXPECT_GT(total, 500u);
        FreeGameFileData();
    }
}
