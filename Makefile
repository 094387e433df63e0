# Set-up, build, run and test in one place. Every target first installs the
# Debian packages the build needs when they are missing.
PACKAGES := g++ cmake zlib1g-dev libgd-dev libmd-dev libgtest-dev
BENCH_PACKAGES := libbenchmark-dev
# The peers bench/db_build.sh times beside the database build; one that cannot
# be installed is left out of its figures.
BENCH_PEER_PACKAGES := goaccess analog
# Lines of the log bench/db_build.sh builds from.
BENCH_LINES ?= 1000000
FUZZ_PACKAGES := clang libclang-rt-dev
# The CGI walk under a real web server (tests/e2e/cgi_lighttpd.sh).
CGI_PACKAGES := lighttpd curl
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Seconds each harness runs under `make fuzz`.
FUZZ_SECONDS ?= 60
# Seconds one input may run before libFuzzer reports it as a hang.
FUZZ_TIMEOUT ?= 25
FUZZ_BUILD_DIR = $(abspath $(BUILD_DIR))-fuzz
# Harness <name> is fuzz/<name>_fuzz.cpp, built as <name>_fuzz, with its seed corpus in fuzz/corpus/<name>.
FUZZ_HARNESSES = $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))

# Installs the packages named in the shell variable missing, as root or with
# password-less sudo; sets ok=0 when that cannot be done (one shell line).
try_install_missing = if [ -n "$$missing" ]; then echo "Installing:$$missing"; \
  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO="sudo -n"; \
  else SUDO="false"; fi; \
  { $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null && \
    $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing </dev/null; } || ok=0; fi

.PHONY: all deps browser-deps cgi-deps build test run pictures bench sanitize tsan fuzz-build fuzz fuzz-corpus clean

all: build

define install_packages
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO="sudo -n"; \
	  else echo "Cannot install$$missing: run as root or with sudo." >&2; exit 1; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing </dev/null || exit 1; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build browser-deps cgi-deps
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The browser walk (tests/browser): Debian's chromium, node and npm when
# missing, and the pinned playwright-core. With CI=true a piece that cannot
# be had fails; elsewhere the walk then reports itself skipped.
browser-deps:
	@missing=""; \
	command -v chromium >/dev/null 2>&1 || missing="$$missing chromium"; \
	command -v node >/dev/null 2>&1 || missing="$$missing nodejs"; \
	command -v npm >/dev/null 2>&1 || missing="$$missing npm"; \
	ok=1; \
	$(try_install_missing); \
	if [ $$ok = 1 ] && { [ ! -f tests/browser/node_modules/.package-lock.json ] || \
	    [ tests/browser/package-lock.json -nt tests/browser/node_modules/.package-lock.json ]; }; then \
	  (cd tests/browser && npm ci --no-audit --no-fund </dev/null) || ok=0; \
	fi; \
	if [ $$ok = 0 ]; then \
	  if [ "$$CI" = true ]; then echo "The browser walk's set-up failed." >&2; exit 1; fi; \
	  echo "The browser walk's set-up failed: its test will report itself skipped." >&2; \
	fi

# lighttpd and curl for the CGI walk, when missing. With CI=true they must be
# had; elsewhere the walk then reports itself skipped.
cgi-deps:
	@missing=""; for p in $(CGI_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	ok=1; $(try_install_missing); \
	if [ $$ok = 0 ]; then \
	  if [ "$$CI" = true ]; then echo "Cannot install$$missing for the CGI walk." >&2; exit 1; fi; \
	  echo "Cannot install$$missing: the CGI walk will report itself skipped." >&2; \
	fi

run: build
	@rm -rf $(BUILD_DIR)/run && mkdir -p $(BUILD_DIR)/run/QuorvelInfo/Configs && cp $(BUILD_DIR)/quorvel $(BUILD_DIR)/run/
	@umask 077 && { cat data/sample/sample.cfg; printf '\ncn sample\nlp "%s"\n' "$(CURDIR)/data/sample/access.log"; } \
	  > $(BUILD_DIR)/run/QuorvelInfo/Configs/sample
	@cd $(BUILD_DIR)/run && ./quorvel -rfcf sample -cm cd && echo && \
	  totals=$$(./quorvel -rfcf sample -ghbn allroots) || { echo "$$totals"; exit 1; }; \
	  set -- $$(echo "$$totals" | sed -n 's/^: //p'); \
	  echo "Configuration sample: $$1 hits, $$2 bytes, database in $(BUILD_DIR)/run/QuorvelInfo/Databases/sample/"; \
	  echo "Serving its statistics at ?view+sample; Ctrl-C ends the server."; exec ./quorvel

# Sample graphs, pies, icons, boxes and bars as GIF and PNG, with an index page.
pictures: build
	@tests/pictures.sh "$(BUILD_DIR)/pictures" "$(BUILD_DIR)"

# The Google Benchmark programs, then the whole-run database build beside its
# peers (bench/db_build.sh).
bench: deps
	$(call install_packages,$(BENCH_PACKAGES))
	@missing=""; for p in $(BENCH_PEER_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	ok=1; $(try_install_missing); \
	[ $$ok = 1 ] || echo "Cannot install$$missing: the database benchmark leaves it out." >&2
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target quorvel quorvel_db_bench_helper quorvel_bench
	$(BUILD_DIR)-bench/quorvel_bench
	sh bench/db_build.sh $(BUILD_DIR)-bench/quorvel $(BENCH_LINES)

# The kill at every file operation runs the program a few hundred times:
# the plain build runs it; under the sanitizers it would take most of CI.
SANITIZE_EXCLUDE ?= KilledAtAnyFileOperation

# The sanitized build also takes the portable road of foundation/platform
# (QUORVEL_PORTABLE), so that CI tests both roads without a third build.
sanitize: deps
	cmake -S . -B $(BUILD_DIR)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_PORTABLE=ON \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR)-sanitize -j $(JOBS)
	cd $(BUILD_DIR)-sanitize && \
	  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E "$(SANITIZE_EXCLUDE)"

# The tests that run the database workers, under ThreadSanitizer with four
# workers: the database and log-reading units, and the database's end-to-end
# runs (a race in the program fails them), but for the run killed at every
# file operation, which would take most of an hour there. Some five minutes
# at -j3 after its build, so it is not part of CI.
TSAN_TESTS ?= ^(Database|Workers/|Segment|HitAccounting|EntryHandoff|Hits|Expiry|ItemNums|SuperItems|XrefGroup|WriteDatabase|WholeFile|ComputeSubs|CommitList|CacheFiles|WriteBuffer|FolderHandle|PostConfigSetupDatabase|ReadLog)
TSAN_EXCLUDE ?= UpdateKilledAtAnyFileOperation
tsan: deps
	cmake -S . -B $(BUILD_DIR)-tsan -DQUORVEL_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR)-tsan -j $(JOBS) --target quorvel quorvel_tests
	cd $(BUILD_DIR)-tsan && QUORVEL_TEST_DATABASE_WORKERS=4 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '$(TSAN_EXCLUDE)'

# The libFuzzer harnesses of fuzz/, built with clang and both sanitizers.
fuzz-build: deps
	$(call install_packages,$(FUZZ_PACKAGES))
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DQUORVEL_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)

# Each harness for FUZZ_SECONDS, starting from its seed corpus; what it finds
# goes to $(FUZZ_BUILD_DIR)/corpus/<harness>, crashes to .../artifacts/<harness>.
# An input running FUZZ_TIMEOUT seconds is reported as a hang within the run.
fuzz: fuzz-build
	@failed=""; for h in $(FUZZ_HARNESSES); do \
	  mkdir -p "$(FUZZ_BUILD_DIR)/corpus/$$h" "$(FUZZ_BUILD_DIR)/artifacts/$$h"; \
	  echo "== $$h: $(FUZZ_SECONDS) s"; \
	  "$(FUZZ_BUILD_DIR)/$${h}_fuzz" -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 \
	    -artifact_prefix="$(FUZZ_BUILD_DIR)/artifacts/$$h/" \
	    "$(FUZZ_BUILD_DIR)/corpus/$$h" "$(CURDIR)/fuzz/corpus/$$h" || failed="$$failed $$h"; \
	done; \
	if [ -n "$$failed" ]; then echo "Harnesses that failed:$$failed (see $(FUZZ_BUILD_DIR)/artifacts)" >&2; exit 1; fi

# Each harness once over its seed corpus, so that a reproducer added there stays fixed.
fuzz-corpus: fuzz-build
	@failed=""; for h in $(FUZZ_HARNESSES); do \
	  mkdir -p "$(FUZZ_BUILD_DIR)/artifacts/$$h"; \
	  "$(FUZZ_BUILD_DIR)/$${h}_fuzz" -runs=0 -timeout=$(FUZZ_TIMEOUT) -artifact_prefix="$(FUZZ_BUILD_DIR)/artifacts/$$h/" \
	    "$(CURDIR)/fuzz/corpus/$$h" >"$(FUZZ_BUILD_DIR)/$$h.log" 2>&1 \
	    && echo "$$h: $$(grep -o 'INITED.*' "$(FUZZ_BUILD_DIR)/$$h.log" | head -1)" \
	    || { failed="$$failed $$h"; cat "$(FUZZ_BUILD_DIR)/$$h.log" >&2; }; \
	done; \
	if [ -n "$$failed" ]; then echo "Harnesses that failed on their seed corpus:$$failed" >&2; exit 1; fi

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-sanitize $(BUILD_DIR)-tsan $(BUILD_DIR)-bench $(BUILD_DIR)-fuzz
