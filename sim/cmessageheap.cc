#include "sim/cmessageheap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"

Register_Class(cMessageHeap);

cMessageHeap::cMessageHeap(const char *name, int siz) : cObject(name)
{
    allocate(siz > 0 ? siz : 1, siz > 0 ? siz : 1);
}

cMessageHeap::cMessageHeap(const cMessageHeap &heap) : cObject(heap)
{
    allocate(1, 1);
    operator=(heap);
}

cMessageHeap::~cMessageHeap() noexcept(false)
{
    clear();
    release();
    freeBuckets();
}

cMessageHeap::Entry *cMessageHeap::allocateEntries(int capacity, void *&block)
{
    // position 2 (the root's first child) on a 128-byte boundary: then every
    // group of siblings 4i-2 .. 4i+1 is one aligned pair of cache lines
    static_assert(sizeof(Entry) == 32, "four entries per two cache lines");
    size_t bytes = ((size_t)capacity + 8) * sizeof(Entry) + 128;
    block = ::operator new(bytes);
    uintptr_t p = (uintptr_t)block + 2 * sizeof(Entry);
    p = (p + 127) & ~(uintptr_t)127;
    return reinterpret_cast<Entry *>(p - 2 * sizeof(Entry));
}

void cMessageHeap::allocate(int capacity, int slots)
{
    size = capacity;
    h = allocateEntries(size, hblock);
    slotcap = slots;
    slotpos = new int[slotcap];
    slotbkt = new int[slotcap];
    freeslot = -1;
    for (int s = slotcap - 1; s >= 0; s--)
        freeSlot(s);
}

void cMessageHeap::release()
{
    ::operator delete(hblock);
    delete[] slotpos;
    delete[] slotbkt;
    h = nullptr;
    hblock = nullptr;
    slotpos = nullptr;
    slotbkt = nullptr;
}

void cMessageHeap::freeBuckets()
{
    if (buckets) {
        for (int b = 0; b <= nbuckets; b++) {
            emptyBucket(buckets[b]);
            std::free(buckets[b].chunk);
        }
        delete[] buckets;
    }
    buckets = nullptr;
    nbuckets = 0;
    for (int c = 0; c < nfreechunks; c++)
        std::free(freechunks[c]);
    std::free(freechunks);
    freechunks = nullptr;
    nfreechunks = freechunkcap = 0;
}

cMessageHeap &cMessageHeap::operator=(const cMessageHeap &heap)
{
    if (this == &heap)
        return *this;
    clear();
    cObject::operator=(heap);
    setName(heap.name());
    release();
    freeBuckets();
    allocate(heap.size, heap.slotcap);
    insertcntr = heap.insertcntr;
    splitAt = heap.splitAt;
    // copies keep their original keys and places, so that the order carries over
    auto copyOf = [this](const Entry &e) {
        const cMessage *orig = e.msg;
        cMessage *m = orig->dup();
        m->insertordr = orig->insertordr;
        take(m);
        m->inheap = true;
        int s = takeSlot();
        m->pos = s;
        return entryOf(m, s);
    };
    n = heap.n;
    for (int i = 1; i <= n; i++)
        place(h, slotpos, i, copyOf(heap.h[i]));
    total = heap.n;
    bucketed = heap.bucketed;
    base = heap.base;
    invwidth = heap.invwidth;
    cur = heap.cur;
    end = heap.end;
    omin = heap.omin;
    if (heap.buckets) {
        nbuckets = heap.nbuckets;
        buckets = new Bucket[nbuckets + 1];
        for (int b = 0; b <= nbuckets; b++)
            for (int j = 0; j < heap.buckets[b].len; j++) {
                append(b, copyOf(heap.buckets[b].at(j)));
                total++;
            }
    }
    return *this;
}

std::string cMessageHeap::info() const
{
    if (total == 0)
        return "empty";
    char buf[64];
    return "length=" + std::to_string(total) + " Tmin=" + simtimeToStr(peekFirst()->arrivalTime(), buf);
}

template <typename F> void cMessageHeap::forEachEntry(F f) const
{
    for (int i = 1; i <= n; i++)
        f(h[i]);
    if (!bucketed)
        return;
    // the buckets outside cur..end-1 are empty
    for (long long k = cur; k < end; k++) {
        const Bucket &b = buckets[k & (nbuckets - 1)];
        for (int j = 0; j < b.len; j++)
            f(b.at(j));
    }
    const Bucket &o = buckets[nbuckets];
    for (int j = 0; j < o.len; j++)
        f(o.at(j));
}

cMessage *cMessageHeap::peekFar(int m) const
{
    if (m < n || m >= total)
        return nullptr;
    m -= n;
    for (long long k = cur; k < end; k++) {
        const Bucket &b = buckets[k & (nbuckets - 1)];
        if (m < b.len)
            return b.at(m).msg;
        m -= b.len;
    }
    return buckets[nbuckets].at(m).msg;
}

int cMessageHeap::positionOf(const cMessage *msg) const
{
    int p = slotpos[msg->pos];
    if (p < INBUCKET)
        return p;
    int b = slotbkt[msg->pos];
    p += n + 1 - INBUCKET;
    for (long long k = cur; k < end; k++) {
        int bb = (int)(k & (nbuckets - 1));
        if (bb == b)
            return p;
        p += buckets[bb].len;
    }
    return p;  // in the overflow
}

void cMessageHeap::forEachChild(cVisitor *v)
{
    sort();
    forEachEntry([v](const Entry &e) { v->visit(e.msg); });
}

void cMessageHeap::clear()
{
    auto drop = [this](const Entry &e) {
        cMessage *m = e.msg;
        freeSlot(e.slot);
        m->inheap = false;
        dropAndDelete(m);
    };
    // taken out of the structure first: deleting a message runs model code
    Entry *heapentries = h;
    int count = n;
    n = 0;
    for (int i = 1; i <= count; i++)
        drop(heapentries[i]);
    if (buckets) {
        for (int b = 0; b <= nbuckets; b++) {
            Bucket &bk = buckets[b];
            while (bk.len > 0)
                drop(bk.at(--bk.len));
            emptyBucket(bk);
        }
    }
    total = 0;
    bucketed = false;
    splitAt = SPLIT_SIZE;
}

void cMessageHeap::growHeap(int atleast)
{
    int newsize = std::max(2 * size, atleast);
    void *blocknew;
    Entry *hnew = allocateEntries(newsize, blocknew);
    std::copy(h + 1, h + n + 1, hnew + 1);
    ::operator delete(hblock);
    h = hnew;
    hblock = blocknew;
    size = newsize;
}

void cMessageHeap::growSlots()
{
    int newcap = 2 * slotcap;
    int *posnew = new int[newcap];
    int *bktnew = new int[newcap];
    std::copy(slotpos, slotpos + slotcap, posnew);
    std::copy(slotbkt, slotbkt + slotcap, bktnew);
    delete[] slotpos;
    delete[] slotbkt;
    slotpos = posnew;
    slotbkt = bktnew;
    int oldcap = slotcap;
    slotcap = newcap;
    for (int s = newcap - 1; s >= oldcap; s--)
        freeSlot(s);
}

void cMessageHeap::append(int b, const Entry &e)
{
    Bucket &bk = buckets[b];
    if ((bk.len & (CHUNK - 1)) == 0)
        addChunk(bk);
    bk.at(bk.len) = e;
    slotpos[e.slot] = INBUCKET + bk.len;
    slotbkt[e.slot] = b;
    bk.len++;
}

void cMessageHeap::removeFromBucket(int b, int j)
{
    Bucket &bk = buckets[b];
    bk.len--;
    if (j != bk.len) {
        Entry &moved = bk.at(j);
        moved = bk.at(bk.len);
        slotpos[moved.slot] = INBUCKET + j;
    }
    if ((bk.len & (CHUNK - 1)) == 0)
        releaseChunk(bk.chunk[--bk.nchunks]);
    if (b == nbuckets && bk.len == 0)
        omin = LLONG_MAX;
}

bool cMessageHeap::layOut(const Entry *src, int len)
{
    // the spread of the finite times; infinite ones stay in the overflow
    double tmin = HUGE_VAL, tmax = -HUGE_VAL;
    for (int i = 0; i < len; i++) {
        double t = timeOfKey(src[i].tkey);
        if (t < tmin)
            tmin = t;
        if (t > tmax && t < HUGE_VAL)
            tmax = t;
    }
    if (!(tmax > tmin) || !std::isfinite(tmin))
        return false;
    // The width that puts about BUCKET_SIZE entries into the first bucket,
    // from a sample: the front is where the set is densest (every event is
    // scheduled some time after the present), and the buckets further out
    // fill up while they come nearer.
    const int samples = std::min(len, 16384);
    std::vector<double> sample;
    sample.reserve(samples);
    for (int i = 0; i < samples; i++) {
        double t = timeOfKey(src[(long long)i * len / samples].tkey);
        if (t < HUGE_VAL)
            sample.push_back(t);
    }
    size_t k = std::min(sample.size() - 1, (size_t)((double)samples * BUCKET_SIZE / len));
    std::nth_element(sample.begin(), sample.begin() + k, sample.end());
    double width = sample[k] - tmin;
    if (!(width > 0))
        width = (tmax - tmin) / ((double)len / BUCKET_SIZE);
    double inv = 1 / width;
    if (!(width > 0) || !(inv > 0) || !std::isfinite(width) || !std::isfinite(inv))
        return false;
    int want = 16;
    while (want < 2 * (len / BUCKET_SIZE + 1) && want < (1 << 20))
        want *= 2;
    if (want != nbuckets) {
        // every bucket is empty here: only their memory carries over
        Bucket *bnew = new Bucket[want + 1];
        if (buckets) {
            for (int b = 0; b < nbuckets; b++) {
                if (b < want)
                    bnew[b] = buckets[b];
                else
                    std::free(buckets[b].chunk);
            }
            bnew[want] = buckets[nbuckets];
            delete[] buckets;
        }
        buckets = bnew;
        nbuckets = want;
    }
    bucketed = true;
    base = tmin;
    invwidth = inv;
    cur = 0;
    end = nbuckets;
    omin = LLONG_MAX;
    for (int i = 0; i < len; i++) {
        const Entry &e = src[i];
        double q = (timeOfKey(e.tkey) - base) * invwidth;
        if (q < (double)end) {
            append((int)q, e);
        }
        else {
            append(nbuckets, e);
            omin = std::min(omin, q < 4e18 ? (long long)q : LLONG_MAX);
        }
    }
    return true;
}

void cMessageHeap::heapify()
{
    Entry *a = h;
    const int count = n;
    for (int i = (count + 2) / 4; i >= 1; i--) {
        Entry e = a[i];
        int j = i;
        while (true) {
            int first = 4 * j - 2;
            if (first > count)
                break;
            int child = first;
            for (int c = first + 1; c <= count && c < first + 4; c++)
                if (before(a[c], a[child]))
                    child = c;
            if (!before(a[child], e))
                break;
            a[j] = a[child];
            j = child;
        }
        a[j] = e;
    }
    for (int i = 1; i <= count; i++)
        slotpos[a[i].slot] = i;
}

void cMessageHeap::split()
{
    if (!layOut(h + 1, n)) {
        splitAt = 2 * n;  // all at one time, say: try again when twice as large
        return;
    }
    n = 0;
    refill();
}

void cMessageHeap::refill()
{
    bool relaid = false;
    while (true) {
        while (cur < end) {
            Bucket &bk = buckets[cur & (nbuckets - 1)];
            cur++;
            if (bk.len > 8 * BUCKET_SIZE && !relaid && spreadsOut(bk)) {
                // laid out for far fewer messages (the set has grown since):
                // lay everything out anew
                cur--;
                relaid = true;
                if (!layOutAll())
                    return;
                continue;
            }
            if (bk.len > 0) {
                if (bk.len > size)
                    growHeap(bk.len);
                copyOut(bk, h + 1);
                n = bk.len;
                emptyBucket(bk);
                heapify();
                // the bucket just emptied takes the number nbuckets on
                end = std::min(cur + nbuckets, omin);
                return;
            }
        }
        // every bucket is used up: the overflow holds the rest
        Bucket &o = buckets[nbuckets];
        int len = o.len;
        Entry *rest = static_cast<Entry *>(std::malloc((size_t)std::max(len, 1) * sizeof(Entry)));
        if (!rest)
            throw std::bad_alloc();
        copyOut(o, rest);
        emptyBucket(o);
        if (len == 0) {
            std::free(rest);
            bucketed = false;  // (cannot be: the caller holds messages)
            return;
        }
        if (!layOutOrKeep(rest, len))
            return;
    }
}

bool cMessageHeap::layOutOrKeep(Entry *rest, int len)
{
    bool laidout = layOut(rest, len);
    if (!laidout) {
        // no spread to lay buckets out by: the heap alone
        if (len > size)
            growHeap(len);
        std::copy(rest, rest + len, h + 1);
        n = len;
        heapify();
        bucketed = false;
        splitAt = std::max(SPLIT_SIZE, 2 * len);
    }
    std::free(rest);
    return laidout;
}

bool cMessageHeap::layOutAll()
{
    // (the heap is empty)
    Entry *all = static_cast<Entry *>(std::malloc((size_t)total * sizeof(Entry)));
    if (!all)
        throw std::bad_alloc();
    int len = 0;
    for (int b = 0; b <= nbuckets; b++) {
        Bucket &bk = buckets[b];
        copyOut(bk, all + len);
        len += bk.len;
        emptyBucket(bk);
    }
    return layOutOrKeep(all, len);
}

bool cMessageHeap::spreadsOut(const Bucket &bk)
{
    unsigned long long lo = bk.at(0).tkey, hi = lo;
    for (int j = 1; j < bk.len; j++) {
        lo = std::min(lo, bk.at(j).tkey);
        hi = std::max(hi, bk.at(j).tkey);
    }
    return lo != hi;
}

void cMessageHeap::copyOut(const Bucket &bk, Entry *dst)
{
    for (int c = 0, left = bk.len; left > 0; c++, left -= CHUNK)
        std::copy(bk.chunk[c], bk.chunk[c] + std::min(left, CHUNK), dst + ((size_t)c << CHUNK_SHIFT));
}

void cMessageHeap::addChunk(Bucket &bk)
{
    if (bk.nchunks == bk.chunkcap) {
        int newcap = bk.chunkcap ? 2 * bk.chunkcap : 8;
        Entry **cnew = static_cast<Entry **>(std::realloc(bk.chunk, (size_t)newcap * sizeof(Entry *)));
        if (!cnew)
            throw std::bad_alloc();
        bk.chunk = cnew;
        bk.chunkcap = newcap;
    }
    Entry *c;
    if (nfreechunks > 0) {
        c = freechunks[--nfreechunks];
    }
    else {
        c = static_cast<Entry *>(std::malloc(CHUNK * sizeof(Entry)));
        if (!c)
            throw std::bad_alloc();
    }
    bk.chunk[bk.nchunks++] = c;
}

void cMessageHeap::releaseChunk(Entry *c)
{
    if (nfreechunks == freechunkcap) {
        int newcap = freechunkcap ? 2 * freechunkcap : 64;
        Entry **fnew = static_cast<Entry **>(std::realloc(freechunks, (size_t)newcap * sizeof(Entry *)));
        if (!fnew) {
            std::free(c);
            return;
        }
        freechunks = fnew;
        freechunkcap = newcap;
    }
    freechunks[nfreechunks++] = c;
}

void cMessageHeap::emptyBucket(Bucket &bk)
{
    while (bk.nchunks > 0)
        releaseChunk(bk.chunk[--bk.nchunks]);
    bk.len = 0;
}

int cMessageHeap::siftUp(int i, const Entry &e)
{
    Entry *a = h;
    int *pos = slotpos;
    while (i > 1) {
        int parent = (i + 2) / 4;
        if (!before(e, a[parent]))
            break;
        place(a, pos, i, a[parent]);
        i = parent;
    }
    place(a, pos, i, e);
    return i;
}

void cMessageHeap::siftDown(int i, const Entry &e)
{
    Entry *a = h;
    int *pos = slotpos;
    const int count = n;
    while (true) {
        int first = 4 * i - 2;
        if (first > count)
            break;
        int child;
        if (first + 3 <= count) {
            child = earliestOfFour(a, first);
        }
        else {
            child = first;
            for (int c = first + 1; c <= count; c++)
                if (before(a[c], a[child]))
                    child = c;
        }
        if (!before(a[child], e))
            break;
        place(a, pos, i, a[child]);
        i = child;
    }
    place(a, pos, i, e);
}

void cMessageHeap::insert(cMessage *event)
{
    // Taken first: a message that cannot be taken (already scheduled, held by
    // a container) must leave both the heap and its own keys untouched.
    cObject::take(event);
    event->inheap = true;
    event->insertordr = (unsigned int)insertcntr;
    insertcntr++;

    if (total + 1 > slotcap)
        growSlots();
    total++;
    int s = takeSlot();
    event->pos = s;
    Entry e = entryOf(event, s);
    if (bucketed) {
        // (a time that is not a number goes to the heap, as it always did)
        double q = (event->delivd - base) * invwidth;
        if (q >= (double)cur) {
            if (q < (double)end) {
                append((int)((long long)q & (nbuckets - 1)), e);
            }
            else {
                append(nbuckets, e);
                omin = std::min(omin, q < 4e18 ? (long long)q : LLONG_MAX);
            }
            return;
        }
    }
    if (n + 1 > size)
        growHeap(n + 1);
    n++;
    siftUp(n, e);
    if (n > splitAt && !bucketed)
        split();
}

// Floyd's variant of the sift-down: the last element usually belongs near
// the bottom, so walk the earliest children down to a leaf and let it climb
// back from there. The keys are all distinct, so it ends exactly where the
// classic sift would.
int cMessageHeap::descendToLeaf(Entry *a, int *pos, int count)
{
    int i = 1;
    int first = 2;
    // (a set that fits in the first caches needs no prefetch: 256 KB)
    const bool large = count >= 8192;
    while (first + 3 <= count) {
        // In a set larger than the caches every level is a miss, and which
        // child wins is known only once its group has arrived: ask for the
        // groups of all four grandchildren meanwhile (eight lines), so that
        // the next level is on its way while this one is compared.
        int grand = 4 * first - 2;
        if (large && grand + 15 <= count) {
            for (int k = 0; k < 16; k += 4) {
                __builtin_prefetch(a + grand + k);
                __builtin_prefetch(a + grand + k + 2);
            }
        }
        // the earliest child is not predictable: chosen without branches
        int child = earliestOfFour(a, first);
        place(a, pos, i, a[child]);
        i = child;
        first = 4 * i - 2;
    }
    if (first <= count) {  // a last parent with fewer than four children
        int child = first;
        for (int c = first + 1; c <= count; c++)
            if (before(a[c], a[child]))
                child = c;
        place(a, pos, i, a[child]);
        i = child;
    }
    return i;
}

cMessage *cMessageHeap::getFirst()
{
    if (n < 1)
        return nullptr;
    int s = h[1].slot;
    cMessage *event = h[1].msg;
    Entry last = h[n--];
    total--;
    if (n >= 1) {
        int leaf = descendToLeaf(h, slotpos, n);
        siftUp(leaf, last);
    }
    else {
        afterRemoval();
    }
    if (n >= 1) {
        // the next event is taken soon, and its message has not been touched
        // since it was scheduled: start fetching it now
        // (the fields that events use span two lines)
        cMessage *next = h[1].msg;
        __builtin_prefetch(next, 1);
        __builtin_prefetch((char *)next + 64, 1);
    }
    freeSlot(s);
    event->inheap = false;
    cObject::drop(event);
    return event;
}

cMessage *cMessageHeap::get(cMessage *event)
{
    if (!event || !event->inheap)
        return nullptr;
    int s = event->pos;
    if (s < 0 || s >= slotcap)
        return nullptr;  // held by another heap
    int pos = slotpos[s];
    if (pos >= INBUCKET) {
        int b = slotbkt[s];
        int j = pos - INBUCKET;
        if (!bucketed || b < 0 || b > nbuckets || j >= buckets[b].len || buckets[b].at(j).msg != event)
            return nullptr;
        removeFromBucket(b, j);
        total--;
    }
    else {
        if (pos < 1 || pos > n || h[pos].msg != event)
            return nullptr;
        Entry last = h[n--];
        total--;
        if (pos <= n) {
            // put the last element into the hole: first up, then down
            int j = siftUp(pos, last);
            siftDown(j, last);
        }
        afterRemoval();
    }
    freeSlot(s);
    event->inheap = false;
    cObject::drop(event);
    return event;
}

void cMessageHeap::sort()
{
    std::sort(h + 1, h + n + 1, before);
    for (int i = 1; i <= n; i++)
        slotpos[h[i].slot] = i;
    if (!bucketed)
        return;
    // the buckets follow one another in time, and each is sorted on its own
    for (int b = 0; b <= nbuckets; b++) {
        Bucket &bk = buckets[b];
        std::vector<Entry> entries(bk.len);
        copyOut(bk, entries.data());
        std::sort(entries.begin(), entries.end(), before);
        for (int j = 0; j < bk.len; j++) {
            bk.at(j) = entries[j];
            slotpos[entries[j].slot] = INBUCKET + j;
        }
    }
}
