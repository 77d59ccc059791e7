# The two commands of the README. Each installs what is missing, builds in
# build/, and then starts the program or runs every test headless.
.PHONY: run test bench deb clean

run:
	scripts/setup.sh run
	build/bin/kelvanto-sim

# make test TEST_BUILDS=normal: the normal build's tests alone.
test:
	scripts/test.sh $(TEST_BUILDS)

# make bench COMPARE="A B": the ratios of two commits side by side, each
# built in build-compare/ (scripts/bench-compare.sh).
bench:
ifdef COMPARE
	scripts/bench-compare.sh $(COMPARE)
else
	scripts/setup.sh run
	QT_QPA_PLATFORM=offscreen build/bin/kelvanto-bench
endif

# The package installs into /usr, so its build is configured for /usr.
deb:
	CMAKE_ARGS=-DCMAKE_INSTALL_PREFIX=/usr scripts/setup.sh test
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan build-ninja
