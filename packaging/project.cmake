# The project's own settings, which its packages carry: the maintainers the .deb names and the
# project's web address. They are written here once, so that a package depends on the commit
# alone, not on where the clone came from or who made the last commit.
#
# The values below are placeholders, set once by whoever publishes floyd: the release
# workflow refuses to publish a package that names a placeholder, a reserved name (example.com,
# .invalid, .test, ...) or a no-reply address (tools/publish_release).
set(FLOYD_MAINTAINER "floyd maintainers <maintainers@floyd.invalid>")
set(FLOYD_HOMEPAGE "https://floyd.invalid/")
