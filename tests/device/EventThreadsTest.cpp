// The event queue under several threads adding and popping at once.
#include "device/EventFos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
TEST(EventThreads, EveryEventIsReceivedExactlyOnce)
{
    const int nProducers = 4, nConsumers = 4, nPerProducer = 5000;
    CEventFosList list;
    // One counter for each of the 4 * 5000 = 20000 events, indexed by the number that the event
    // carries as its text. A lost event leaves a 0 and a doubled one a 2.
    std::vector<std::atomic<int>> seen(nProducers * nPerProducer);
    std::atomic<int> nReceived{0};
    std::atomic<bool> bProducing{true};

    std::vector<std::thread> threads;
    for (int p = 0; p < nProducers; ++p)
        threads.emplace_back(
            [&, p]
            {
                char sz[16];
                for (int i = 0; i < nPerProducer; ++i)
                {
                    // Each producer numbers its events in its own range: producer 2 sends 10000 to
                    // 14999. No number comes twice, so a counter above 1 can only mean a double
                    // delivery.
                    std::snprintf(sz, sizeof sz, "%d", p * nPerProducer + i);
                    // A failed assertion only leaves this thread's function. The counts checked at
                    // the end would then fall short as well.
                    ASSERT_EQ(1, list.AddMessage(sz, "CDevice"));
                }
            });
    for (int c = 0; c < nConsumers; ++c)
        threads.emplace_back(
            [&]
            {
                CEventFos e;
                for (;;)
                {
                    if (list.PopMessage(e))
                    {
                        EXPECT_EQ(nullptr, e.pNext);
                        seen[static_cast<size_t>(std::atoi(e.szMessage))].fetch_add(1);
                        nReceived.fetch_add(1);
                    }
                    else if (!bProducing.load())
                    {
                        // The queue was empty before the flag was read, and the last events may
                        // have been added in between. The flag falls only after all producers have
                        // ended, so a second empty pop proves that nothing more can come. Without
                        // it those events could stay behind.
                        if (!list.PopMessage(e))
                            return;
                        seen[static_cast<size_t>(std::atoi(e.szMessage))].fetch_add(1);
                        nReceived.fetch_add(1);
                    }
                }
            });
    // The producers are the first four threads. They must be joined before the flag falls, and the
    // consumers only after it, as a consumer does not return while the flag is set.
    for (size_t p = 0; p < nProducers; ++p)
        threads[p].join();
    bProducing = false;
    for (size_t t = nProducers; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(nProducers * nPerProducer, nReceived.load());
    // The total alone is not enough: one event lost and another received twice would still add up
    // to 20000.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(1, seen[i].load()) << "event " << i;
}

TEST(EventThreads, OrderOfOneProducerIsKept)
{
    CEventFosList list;
    const int n = 20000;
    std::thread producer(
        [&]
        {
            char sz[16];
            for (int i = 0; i < n; ++i)
            {
                std::snprintf(sz, sizeof sz, "%d", i);
                list.AddMessage(sz, "p");
            }
        });
    int nNext = 0;
    CEventFos e;
    // With a single consumer the numbers must come out as 0, 1, 2 and so on. An empty pop just
    // means that the producer is behind, so the loop asks again.
    while (nNext < n)
    {
        if (list.PopMessage(e))
        {
            ASSERT_EQ(nNext++, std::atoi(e.szMessage));
        }
    }
    producer.join();
}

TEST(EventThreads, ClearRacesWithAddAndPop)
{
    CEventFosList list;
    std::atomic<bool> bStop{false};
    std::thread adder(
        [&]
        {
            while (!bStop)
                list.AddMessage("x", "s");
        });
    std::thread popper(
        [&]
        {
            CEventFos e;
            while (!bStop)
                list.PopMessage(e);
        });
    // How the three threads interleave is left to chance, so nothing is asserted during the race;
    // the list only has to come through it in working order.
    for (int i = 0; i < 2000; ++i)
        list.Clear();
    bStop = true;
    adder.join();
    popper.join();
    // The adder may have put in records after the last Clear of the loop. Only a Clear after both
    // joins makes the final emptiness certain.
    list.Clear();
    CEventFos e;
    EXPECT_EQ(0, list.PopMessage(e));
}
} // namespace
