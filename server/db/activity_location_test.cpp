#include "server/db/activity_location.h"

#include <gtest/gtest.h>

#include "server/db/postgres_schema.h"

namespace {

TEST(ActivityLocationTest, ChoosesTheStoreAndNeverShowsAPassword) {
  EXPECT_EQ(ActivityLocationOf("/srv/q/", "").file, "/srv/q/webfilter.dbs");
  EXPECT_FALSE(ActivityLocationOf("/srv/q/", "  ").is_postgres());
  const ActivityLocation keywords = ActivityLocationOf("/srv/q/", "host=db1 password='s3 cr\\'et'");
  ASSERT_TRUE(keywords.is_postgres());
  EXPECT_EQ(keywords.Describe(), "PostgreSQL host=db1 password=...");
  EXPECT_EQ(ActivityLocationOf("", "postgresql://quo:s3cret@db1/q").Describe(),
            "PostgreSQL postgresql://quo:...@db1/q");
  EXPECT_EQ(ActivityLocationOf("", "host=db1 PASSWORD = x dbname=q").Describe(),
            "PostgreSQL host=db1 password=... dbname=q");
}

// The schema a server's tables go to: the search path's first entry, as
// the server reads it.
TEST(ActivityLocationTest, TheSchemaIsTheFirstOfTheSearchPath) {
  EXPECT_EQ(FirstSchemaOf("Site_A, public"), "site_a");
  EXPECT_EQ(FirstSchemaOf(" \"Site \"\"B\"\"\", public"), "Site \"B\"");
  EXPECT_EQ(FirstSchemaOf("\"$user\", public"), "");
}

}  // namespace
