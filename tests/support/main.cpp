// The main of every test program: a private home first, so that not even the listing of the
// tests runs with the user's.
#include <gtest/gtest.h>

#include "support/privatehome.h"

int main(int argc, char** argv) {
    const pelliwick::test::PrivateHome home(PELLIWICK_TEST_HOMES);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
