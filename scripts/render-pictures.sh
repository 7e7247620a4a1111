#!/usr/bin/env bash
# Regenerates the program's pictures from their SVG sources.
#
#   data/files/src/*.svg             -> data/files/*.png   (main2 -> main2.jpg)
#   src/resources/src/*.svg          -> src/resources/*.png
#   data/content/pictures/src/*.svg  -> data/content/pictures/*.png (question pictures)
#
# The build uses the committed rendered files; run this after editing an SVG.
# Needs rsvg-convert (Debian: librsvg2-bin), ImageMagick for the JPEG and the
# DejaVu fonts (fonts-dejavu-core) for the Cyrillic labels.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Pictures stored as JPEG (photo-like illustrations); every other one is PNG.
jpeg_pictures=(main2)
jpeg_quality=90
page_background='#eeeeee'

require() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "render-pictures: '$1' not found ($2)" >&2
        exit 1
    fi
}

require rsvg-convert "apt-get install librsvg2-bin"
if command -v magick >/dev/null 2>&1; then
    imagemagick=(magick)
else
    require convert "apt-get install imagemagick"
    imagemagick=(convert)
fi
# Read the whole list first: with pipefail, "grep -q" closing the pipe early would fail it.
fonts="$(fc-list 2>/dev/null || true)"
if [[ "$fonts" != *"DejaVu Sans"* ]]; then
    echo "render-pictures: DejaVu Sans is missing (apt-get install fonts-dejavu-core)" >&2
    exit 1
fi

is_jpeg_picture() {
    local name="$1" jpeg
    for jpeg in "${jpeg_pictures[@]}"; do
        [[ "$name" == "$jpeg" ]] && return 0
    done
    return 1
}

render_dir() {
    local source_dir="$1" target_dir="$2" svg name tmp
    shopt -s nullglob
    for svg in "$source_dir"/*.svg; do
        name="$(basename "$svg" .svg)"
        if is_jpeg_picture "$name"; then
            tmp="$(mktemp --suffix=.png)"
            rsvg-convert --format=png --output="$tmp" "$svg"
            # 4:4:4 keeps the red edges sharp; -strip keeps the file reproducible.
            "${imagemagick[@]}" "$tmp" -background "$page_background" -flatten \
                -sampling-factor 4:4:4 -quality "$jpeg_quality" -strip "$target_dir/$name.jpg"
            rm -f "$tmp"
            echo "$target_dir/$name.jpg"
        else
            rsvg-convert --format=png --output="$target_dir/$name.png" "$svg"
            echo "$target_dir/$name.png"
        fi
    done
    shopt -u nullglob
}

render_dir "$repo_root/data/files/src" "$repo_root/data/files"
render_dir "$repo_root/src/resources/src" "$repo_root/src/resources"
render_dir "$repo_root/data/content/pictures/src" "$repo_root/data/content/pictures"
