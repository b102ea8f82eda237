// Text styles natively: merging a chain into one style, equality, and bases that would loop.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/text_style.h"
#include "tests/support/kernel_fixture.h"

namespace {

// Each style is released through its own Destroy, not delete. SetBasis is handed a bare pointer
// from get(), so the unique_ptr of a basis still destroys it when the test ends.
struct Destroyer {
  void operator()(TextStyle* s) const { s->Destroy(); }
};
using Style = std::unique_ptr<TextStyle, Destroyer>;
Style NewStyle() { return Style(new TextStyle); }

class TextStyleTest : public KernelTest {};

TEST_F(TextStyleTest, MergeCopiesTheChainDeepestFirstByKind) {
  Style base = NewStyle(), nearer = NewStyle();
  base->SetSize(10);
  base->SetLeftMargin(7);
  base->SetStyle(1);
  base->SetStyleMask(1);
  nearer->SetBasis(base.get());
  nearer->SetSize(14);
  nearer->SetFont("Liberation Sans");
  nearer->SetStyle(2);
  nearer->SetStyleMask(2);

  Style character = NewStyle();
  character->Merge(*nearer, kMergeCharacter);
  EXPECT_EQ(character->size, 14) << "nearer styles win";
  EXPECT_STREQ(character->fontName, "Liberation Sans");
  // Style bits combine where size is replaced: base gives 1 under mask 1, nearer gives 2 under
  // mask 2, and 1 | 2 is 3.
  EXPECT_EQ(character->style, 3);
  EXPECT_FALSE(character->IsSet(kSetLeftMargin)) << "no margin with the character flag";
  EXPECT_FALSE(character->IsSet(kSetBasis));

  Style paragraph = NewStyle();
  paragraph->Merge(*nearer, kMergeParagraph);
  EXPECT_TRUE(paragraph->IsSet(kSetLeftMargin));
  EXPECT_EQ(paragraph->leftMargin, 7);
  EXPECT_FALSE(paragraph->IsSet(kSetFont)) << "no font with the paragraph flag";
  EXPECT_FALSE(paragraph->IsSet(kSetSize));

  // Only base sets a left margin, so its absence from the merge below shows that the chain ended
  // at nearer.
  nearer->Clear(kSetBasis);
  Style cleared = NewStyle();
  cleared->Merge(*nearer, kMergeCharacter | kMergeParagraph);
  EXPECT_FALSE(cleared->IsSet(kSetLeftMargin)) << "a cleared basis is not merged";
}

TEST_F(TextStyleTest, EqualityComparesStoredValuesOnly) {
  Style a = NewStyle(), b = NewStyle(), basis = NewStyle();
  b->SetStyleMask(3);
  b->SetBasis(basis.get());
  b->SetSize(12);  // the default value, now set
  EXPECT_TRUE(a->Equals(*b)) << "masks, bases and is-set bits take no part";
  b->Clear(kSetSize);
  b->SetBottomMargin(1);
  // Clear drops the is-set bit but keeps the stored 1, which still differs from the untouched
  // margin in a.
  b->Clear(kSetBottomMargin);
  EXPECT_FALSE(a->Equals(*b)) << "a stored value counts, set or not";
}

TEST_F(TextStyleTest, ABasisThatWouldLoopIsRefused) {
  Style a = NewStyle(), b = NewStyle(), c = NewStyle();
  ASSERT_TRUE(b->SetBasis(a.get()));
  ASSERT_TRUE(c->SetBasis(b.get()));
  c->Clear(kSetBasis);  // marking still follows a cleared basis
  // c still leads to b and b to a, so accepting c would close the ring a, c, b, a.
  EXPECT_FALSE(a->SetBasis(c.get()));
  EXPECT_FALSE(a->SetBasis(a.get()));
  EXPECT_EQ(a->Basis(), nullptr);
  EXPECT_FALSE(a->IsSet(kSetBasis));
  c->SetSize(30);
  EXPECT_EQ(c->FindProperty(kSetSize), c.get());
  // The search runs from a style towards its bases: b looks at itself and a, never at c, which is
  // built on it.
  EXPECT_EQ(b->FindProperty(kSetSize), nullptr);
}

}  // namespace
