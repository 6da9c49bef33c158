// The object pool: places of every size and alignment kept apart, filled and
// freed in any order, and objects of the pooled classes living in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/cobjectpool.h"

TEST(ObjectPool, PlacesAreAlignedAndKeepTheirContent)
{
    struct Place {
        unsigned char *p;
        size_t n, align;
    };
    std::vector<Place> places;
    // sizes of 1..300 bytes, every third one 16-aligned, freed and asked for again in turns
    for (int round = 0; round < 3; round++) {
        for (size_t n = 1; n <= 300; n += 7) {
            size_t align = n % 3 == 0 ? 16 : 8;
            unsigned char *p = static_cast<unsigned char *>(cObjectPool::allocate(n, align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((uintptr_t)p % align, 0u) << n << " bytes";
            memset(p, (int)(n & 0xff), n);
            places.push_back({p, n, align});
        }
        // give every other place back
        std::vector<Place> kept;
        for (size_t i = 0; i < places.size(); i++) {
            if (i % 2 == 0)
                cObjectPool::release(places[i].p, places[i].n, places[i].align);
            else
                kept.push_back(places[i]);
        }
        places = kept;
        for (const Place &pl : places)
            for (size_t k = 0; k < pl.n; k++)
                ASSERT_EQ(pl.p[k], (unsigned char)(pl.n & 0xff)) << pl.n << " bytes, byte " << k;
    }
    for (const Place &pl : places)
        cObjectPool::release(pl.p, pl.n, pl.align);

    // large objects take the ordinary heap
    void *big = cObjectPool::allocate(100000);
    memset(big, 1, 100000);
    cObjectPool::release(big, 100000);
    cObjectPool::release(nullptr, 8);
}

#include <new>

#include "sim/cpar.h"
#include "sim/csimplemodule.h"

namespace {
// A model's module with a member aligned beyond what the pool gives.
struct WideModule : public cSimpleModule {
    alignas(64) double lane[8] = {};
};
}  // namespace

TEST(ObjectPool, PooledClassesStillTakeOverAlignedAndPlacementNew)
{
    // over-aligned subclasses get their alignment (from the ordinary heap)
    WideModule *wide = new WideModule;
    EXPECT_EQ((uintptr_t)wide % 64, 0u);
    EXPECT_EQ((uintptr_t)wide->lane % 64, 0u);
    delete wide;

    // placement new still builds an object where the caller says
    alignas(cPar) unsigned char buf[sizeof(cPar)];
    cPar *par = new (buf) cPar("p");
    EXPECT_EQ((void *)par, (void *)buf);
    par->setDoubleValue(2.5);
    EXPECT_EQ(par->doubleValue(), 2.5);
    par->~cPar();
}

TEST(ObjectPool, ALargePoolGrowsByBlocksOfItsOwn)
{
#ifdef CORVEX_SANITIZE
    GTEST_SKIP() << "the sanitizer build takes every object from the ordinary heap";
#else
    // about 80 MB of 1000-byte places: beyond the first 64 MB they come from
    // the pool's own 2 MB blocks, which malloc's figures do not include
    std::vector<unsigned char *> places;
    for (int i = 0; i < 80000; i++) {
        auto *p = static_cast<unsigned char *>(cObjectPool::allocate(1000, 16));
        ASSERT_EQ((uintptr_t)p % 16, 0u);
        p[0] = (unsigned char)i;
        p[999] = (unsigned char)(i >> 8);
        places.push_back(p);
    }
    EXPECT_GT(cObjectPool::bytesMapped(), 0u);
    EXPECT_LE(cObjectPool::bytesMapped(), cObjectPool::bytesReserved());
    EXPECT_EQ(cObjectPool::bytesMapped() % (2 * 1024 * 1024), 0u);
    for (int i = 0; i < 80000; i++) {
        ASSERT_EQ(places[i][0], (unsigned char)i);
        ASSERT_EQ(places[i][999], (unsigned char)(i >> 8));
        cObjectPool::release(places[i], 1000, 16);
    }
#endif
}
