#!/usr/bin/env bash
# Cross-builds for 64-bit Windows, with Debian's MinGW-w64 (POSIX threads), the libraries
# that Debian does not ship for Windows, from Debian's own source packages (apt-get source).
# They are installed, static only, into a cache folder outside the build tree whose name
# is made from the source versions and the compiler: a second run with the same versions
# finds every library built and takes seconds (a changed recipe rebuilds its library).
#
# Usage: scripts/windows/build-libraries.sh        prints the prefix folder on its last line
# Environment: TARVIL_MINGW_CACHE (default /var/cache/tarvil-mingw), TARVIL_JOBS.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
export RC=$host-windres WINDRES=$host-windres STRIP=$host-strip
jobs=${TARVIL_JOBS:-$(nproc)}
cache_root=${TARVIL_MINGW_CACHE:-/var/cache/tarvil-mingw}
# Optimised, without debugging information: a third of the compile time and size.
export CFLAGS="-O2" CXXFLAGS="-O2"

# The image libraries before the toolkit that uses them.
packages=(zlib sqlite3 libsodium libdeflate googletest benchmark libpng1.6 libjpeg-turbo wxwidgets3.2)

mkdir -p "$cache_root/sources"
exec 9>"$cache_root/.lock"
flock 9

# Fetches and unpacks (with Debian's patches) the newest version of a source package that
# the archive delivers, once, into the shared sources folder; sets version[] and source[].
# The security archive may list a newer version than it serves, so older ones are tried next.
declare -A version source
fetch_source() {
  local p=$1 v dir
  for v in $(apt-cache showsrc --only-source "$p" | sed -n 's/^Version: //p' | sort -u | sort -rV); do
    dir="$cache_root/sources/${p}_${v#*:}"
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir" && mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source --only-source "$p=$v" >"$dir.log" 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.unpacked"
    fi
    version[$p]=$v
    source[$p]=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    return 0
  done
  echo "apt-get source cannot fetch the source package $p (is deb-src enabled?)" >&2
  return 1
}

summary=""
for p in $(printf '%s\n' "${packages[@]}" | sort); do
  fetch_source "$p"
  summary+="$p ${version[$p]}"$'\n'
done
summary+="compiler $($CXX --version | head -n 1)"$'\n'
key=$(printf '%s' "$summary" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/logs"
printf '%s' "$summary" > "$prefix/VERSIONS"

cmake_cross() {
  cmake -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
        -DTARVIL_MINGW_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
}

configure_cross() {
  ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
              CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@"
}

build_zlib() {
  # Debian's source leaves out the Windows makefiles; the library is a handful of files.
  local files=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
               inflate inftrees trees uncompr zutil)
  for f in "${files[@]}"; do $CC $CFLAGS -c "$f.c" -o "$f.o"; done
  $AR rcs "$prefix/lib/libz.a" "${files[@]/%/.o}"
  cp -f zlib.h zconf.h "$prefix/include/"
}

build_libdeflate() {
  # The library alone, static; older versions come with a plain Makefile, newer with CMake.
  if [ -f CMakeLists.txt ]; then
    mkdir -p build-mingw && cd build-mingw
    cmake_cross -DLIBDEFLATE_BUILD_SHARED_LIB=OFF -DLIBDEFLATE_BUILD_STATIC_LIB=ON \
                -DLIBDEFLATE_BUILD_GZIP=OFF -DLIBDEFLATE_BUILD_TESTS=OFF ..
    make -j"$jobs"
    make install
  else
    # Its Makefile names the static library of a MinGW target libdeflatestatic.lib.
    make -j"$jobs" CC="$CC" AR="$AR" CFLAGS="$CFLAGS" libdeflatestatic.lib
    cp -f libdeflatestatic.lib "$prefix/lib/libdeflate.a"
    cp -f libdeflate.h "$prefix/include/"
  fi
  mkdir -p "$prefix/lib/pkgconfig"
  [ -f "$prefix/lib/pkgconfig/libdeflate.pc" ] ||
    printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: libdeflate\nDescription: Fast implementation of DEFLATE, zlib and gzip\nVersion: %s\nLibs: -L${libdir} -ldeflate\nCflags: -I${includedir}\n' \
      "$prefix" "${version[libdeflate]%%-*}" > "$prefix/lib/pkgconfig/libdeflate.pc"
}

build_libpng1.6() {
  configure_cross
  make -j"$jobs"
  make install
}

build_libjpeg-turbo() {
  mkdir -p build-mingw && cd build-mingw
  cmake_cross -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF ..
  make -j"$jobs" jpeg-static
  cmake -DCOMPONENT=lib -P cmake_install.cmake || true
  cmake -DCOMPONENT=include -P cmake_install.cmake || true
  cp -f libjpeg.a "$prefix/lib/libjpeg.a"
  cp -f jconfig.h ../jpeglib.h ../jmorecfg.h ../jerror.h "$prefix/include/"
}

build_sqlite3() {
  # The amalgamation is made by the source tree's own generator (Tcl), configured for the
  # build machine: its helper programs must run here. Only the amalgamation is
  # cross-compiled.
  mkdir -p build-native && cd build-native
  CC=gcc CFLAGS= ../configure --disable-tcl --disable-readline --disable-editline
  make -j"$jobs" sqlite3.c
  $CC $CFLAGS -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c sqlite3.c -o sqlite3.o
  $AR rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp -f sqlite3.h sqlite3ext.h "$prefix/include/"
  mkdir -p "$prefix/lib/pkgconfig"
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: SQLite\nDescription: SQL database engine\nVersion: %s\nLibs: -L${libdir} -lsqlite3\nCflags: -I${includedir}\n' \
    "$prefix" "${version[sqlite3]%%-*}" > "$prefix/lib/pkgconfig/sqlite3.pc"
}

build_libsodium() {
  # Debian's source tree comes without the generated configure script.
  [ -x configure ] || autoreconf -fi
  # Without -fstack-protector, which would pull in a DLL of its own on MinGW.
  configure_cross --disable-ssp --disable-pie
  make -j"$jobs"
  make install
}

build_googletest() {
  mkdir -p build-mingw && cd build-mingw
  cmake_cross -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF ..
  make -j"$jobs"
  make install
}

build_benchmark() {
  # Debian's source takes the version from the packaging, not from git.
  mkdir -p build-mingw && cd build-mingw
  cmake_cross -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
              -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
              -DBENCHMARK_INSTALL_DOCS=OFF -DGIT_VERSION="${version[benchmark]%%-*}" ..
  make -j"$jobs"
  make install
}

build_wxwidgets3.2() {
  # The MSW port, static, with only the libraries the program uses (base, net, core,
  # html, adv) and without the controls it does not use; images through the libraries
  # built above, no XML, no samples. Precompiled headers halve the compile time.
  # Configured once: a second configure of an interrupted build would compile it all again.
  mkdir -p build-mingw && cd build-mingw
  [ -f Makefile ] || ../configure --host=$host --prefix="$prefix" --with-msw --disable-shared \
    --enable-unicode --without-subdirs --enable-precomp-headers \
    --with-zlib=sys --with-libpng=sys --with-libjpeg=sys --without-libtiff \
    --without-expat --without-regex --without-liblzma --without-libcurl --without-opengl \
    --disable-xrc --disable-aui --disable-ribbon --disable-propgrid \
    --disable-richtext --disable-stc --disable-webview --disable-mediactrl \
    --disable-debugreport --disable-sound --disable-grid --disable-dataviewctrl \
    --disable-treelist --disable-svg --disable-webrequest --disable-fswatcher \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
  make -j"$jobs"
  make install
}

for p in "${packages[@]}"; do
  # A change of a library's recipe builds that library again, and only that one.
  stamp="$prefix/.built-$p-$({ declare -f "build_$p"; echo "$CFLAGS"; } | sha256sum | cut -c1-16)"
  [ -f "$stamp" ] && continue
  echo "building $p ${version[$p]} (log: $prefix/logs/$p.log)" >&2
  start=$(date +%s)
  src=${source[$p]}
  work="$cache_root/work/$key/$p"
  # An interrupted build of the same recipe goes on where it stopped (the toolkit takes
  # hours on a busy machine); any other starts from a fresh copy of the source.
  if [ "$(cat "$work/.recipe" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$work" && mkdir -p "$(dirname "$work")" && cp -a "$src" "$work"
    echo "$stamp" > "$work/.recipe"
  fi
  # In a subshell of its own, where a failing command stops the recipe: called from an
  # "if" or a "||" list, the recipe would run on past its errors.
  set +e
  (set -e; cd "$work"; "build_$p") >"$prefix/logs/$p.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    echo "building $p failed; the end of its log:" >&2
    tail -n 30 "$prefix/logs/$p.log" >&2
    exit 1
  fi
  rm -rf "$work"
  seconds=$(( $(date +%s) - start ))
  echo "$p ${version[$p]}: $seconds s" >> "$prefix/TIMINGS"
  echo "built $p in $seconds s" >&2
  touch "$stamp"
done
rm -rf "$cache_root/work/$key"
echo "$prefix"
