/*
 * Builds the Huffman trees of a dynamic deflate block from the symbol counts that THuffmanBlock
 * gathers. Reset clears the counts, and Build then makes the literal/length tree, the distance
 * tree and the bit-length tree that describes those two. Each tree merges leaves through a heap,
 * caps its code lengths at maxLength and assigns codes. The heap array serves two uses: slots
 * 1..heapLen are the priority queue, and slots from heapMax up keep the merged nodes in removal
 * order. optLen and staticLen add up the block's bit cost under dynamic codes and under fixed
 * codes.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "zip/ZipDeflateTables.h"

namespace stowlark::deflate_tables {

void THuffmanBlock::Reset() {
    std::fill(std::begin(lfreq), std::begin(lfreq) + kLCodes, 0u);
    std::fill(std::begin(dfreq), std::begin(dfreq) + kDCodes, 0u);
    std::fill(std::begin(blfreq), std::begin(blfreq) + kBlCodes, 0u);
    // The end-of-block symbol is sent once in every block, so it gets a count of 1 and always
    // receives a code.
    lfreq[kEndBlock] = 1;
    optLen = 0;
    staticLen = 0;
}

void THuffmanBlock::Build() {
    BuildHuffmanTree({lfreq, ldad, llen, lcode, kFixed.llen, kExtraLBits, kLiterals + 1, kLCodes,
                      kMaxBits, &lmax});
    BuildHuffmanTree(
        {dfreq, ddad, dlen, dcode, kFixed.dlen, kExtraDBits, 0, kDCodes, kMaxBits, &dmax});
    // Must run after both trees, because it run-codes llen and dlen up to lmax and dmax.
    BuildLengthCodeTree();
}

// Heap order: lower frequency first; on equal frequencies the shallower (or equal) subtree.
void THuffmanBlock::SiftDown(const uint32_t* freq, int k) {
    const auto smaller = [&](int n, int m) {
        // On equal counts the shallower subtree comes first, which keeps merged trees from growing
        // deeper than they need to.
        return freq[n] < freq[m] || (freq[n] == freq[m] && depth[n] <= depth[m]);
    };
    const int v = heap[k];
    // The heap is 1-based, so the children of k are 2k and 2k+1.
    int j = k << 1;
    while (j <= heapLen) {
        if (j < heapLen && smaller(heap[j + 1], heap[j])) ++j;
        if (smaller(v, heap[j])) break;
        heap[k] = heap[j];
        k = j;
        j <<= 1;
    }
    heap[k] = v;
}

void THuffmanBlock::BuildHuffmanTree(const TTree& t) {
    int maxCode = -1;
    heapLen = 0;
    heapMax = kHeapSize;
    for (int n = 0; n < t.elems; ++n) {
        if (t.freq[n] != 0) {
            heap[++heapLen] = maxCode = n;
            depth[n] = 0;
        } else {
            t.len[n] = 0;
        }
    }
    // A tree needs two codes at least: add one or two symbols that are never sent, and take
    // their cost back out of the sizes.
    while (heapLen < 2) {
        // With no symbols this adds 0 and then 1; with only symbol 1 it adds 2; with only symbol 5
        // it adds 0. Each dummy gets a 1-bit code at count 1, which the decrement cancels.
        const int node = heap[++heapLen] = maxCode < 2 ? ++maxCode : 0;
        t.freq[node] = 1;
        depth[node] = 0;
        --optLen;
        if (t.fixedLen != nullptr) staticLen -= t.fixedLen[node];
    }
    *t.maxCode = maxCode;
    for (int n = heapLen / 2; n >= 1; --n) SiftDown(t.freq, n);

    // Internal nodes are numbered from elems upward, so every number above maxCode is a merged
    // node and never a leaf.
    int node = t.elems;
    do {
        const int n = heap[1];
        heap[1] = heap[heapLen--];
        SiftDown(t.freq, 1);
        const int m = heap[1];
        heap[--heapMax] = n;
        heap[--heapMax] = m;
        t.freq[node] = t.freq[n] + t.freq[m];
        depth[node] = static_cast<uint8_t>(std::max(depth[n], depth[m]) + 1);
        t.dad[n] = t.dad[m] = static_cast<uint16_t>(node);
        heap[1] = node++;
        SiftDown(t.freq, 1);
    } while (heapLen >= 2);
    // Each node is stored above its parent's slot, with the root last at heapMax, so a walk upward
    // from heapMax meets every parent before its children.
    heap[--heapMax] = heap[1];

    LimitCodeLengths(t);
    AssignCodes(t.code, t.len, maxCode, blCount);
}

void THuffmanBlock::LimitCodeLengths(const TTree& t) {
    const int maxCode = *t.maxCode;
    std::fill(std::begin(blCount), std::end(blCount), uint16_t{0});
    // A child's length is its parent's plus one, which works because of the order in which the
    // walk meets the nodes.
    t.len[heap[heapMax]] = 0;  // the root
    int overflow = 0;
    for (int h = heapMax + 1; h < kHeapSize; ++h) {
        const int n = heap[h];
        int bits = t.len[t.dad[n]] + 1;
        if (bits > t.maxLength) {
            bits = t.maxLength;
            ++overflow;
        }
        t.len[n] = static_cast<uint16_t>(bits);
        if (n > maxCode) continue;  // not a leaf
        ++blCount[bits];
        const int xbits = n >= t.extraBase ? t.extraBits[n - t.extraBase] : 0;
        const int64_t f = t.freq[n];
        // Extra bits count toward both costs, because they are sent with either code.
        optLen += f * (bits + xbits);
        if (t.fixedLen != nullptr) staticLen += f * (t.fixedLen[n] + xbits);
    }
    if (overflow == 0) return;

    // Move codes from the deepest level that can take them until the overflow is gone.
    do {
        int bits = t.maxLength - 1;
        while (blCount[bits] == 0) --bits;
        // A leaf at level bits moves down to become a node with two leaves at bits+1, and a
        // max-length leaf takes the second slot. The Kraft sum changes by -2^-bits + 2·2^-(bits+1)
        // - 2^-max = -2^-max, which pays back two clamped codes.
        --blCount[bits];
        blCount[bits + 1] += 2;
        --blCount[t.maxLength];
        overflow -= 2;
    } while (overflow > 0);

    // Hand the lengths out again, longest first, to the leaves from the least frequent up.
    int h = kHeapSize;
    for (int bits = t.maxLength; bits != 0; --bits) {
        int n = blCount[bits];
        while (n != 0) {
            const int m = heap[--h];
            // Internal nodes take no length in this pass.
            if (m > maxCode) continue;
            if (t.len[m] != bits) {
                // Only optLen changes, because the fixed-code lengths do not depend on the tree.
                optLen += (static_cast<int64_t>(bits) - t.len[m]) * t.freq[m];
                t.len[m] = static_cast<uint16_t>(bits);
            }
            --n;
        }
    }
}

// Counts the code-length symbols needed to send `len[0..maxCode]` with run-length coding.
void THuffmanBlock::CountLengthRuns(uint16_t* len, int maxCode) {
    int prevlen = -1;
    int nextlen = len[0];
    int count = 0;
    int maxCount = 7, minCount = 4;
    if (nextlen == 0) maxCount = 138, minCount = 3;
    // This writes one slot past maxCode, so len needs room there. No real length equals this
    // value, so the last run always ends.
    len[maxCode + 1] = 0xFFFF;  // guard
    for (int n = 0; n <= maxCode; ++n) {
        const int curlen = nextlen;
        nextlen = len[n + 1];
        if (++count < maxCount && curlen == nextlen) continue;
        if (count < minCount) {
            blfreq[curlen] += static_cast<uint32_t>(count);
        } else if (curlen != 0) {
            // A nonzero run sends its length once, unless it equals the previous run's length, and
            // then a repeat code. For example, five 5s after a 4 give one literal 5 and one repeat
            // of 4.
            if (curlen != prevlen) ++blfreq[curlen];
            ++blfreq[kRep3_6];
        } else if (count <= 10) {
            ++blfreq[kRepZ3_10];
        } else {
            ++blfreq[kRepZ11_138];
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0)
            maxCount = 138, minCount = 3;
        else if (curlen == nextlen)
            maxCount = 6, minCount = 3;
        else
            maxCount = 7, minCount = 4;
    }
}

void THuffmanBlock::BuildLengthCodeTree() {
    CountLengthRuns(llen, lmax);
    CountLengthRuns(dlen, dmax);
    int blMaxCode = 0;
    BuildHuffmanTree(
        {blfreq, bldad, bllen, blcode, nullptr, kExtraBlBits, 0, kBlCodes, kMaxBlBits, &blMaxCode});
    // Trailing code-length codes of length zero in kBlOrder are not sent, but at least 4 are kept.
    for (blmax = kBlCodes - 1; blmax >= 3; --blmax)
        if (bllen[kBlOrder[blmax]] != 0) break;
    // Each code-length code costs 3 bits, plus 5, 5 and 4 bits for the three count fields of the
    // block header.
    optLen += 3 * (blmax + 1) + 5 + 5 + 4;
}

}  // namespace stowlark::deflate_tables
