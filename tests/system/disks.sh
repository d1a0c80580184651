#!/usr/bin/env bash
# Makes the emulated USB disks as raw image files, without loop devices: each
# file system is made in a file of its own and copied into the disk image at
# its partition's offset.
#   disks.sh DIR   writes DIR/<name>.img for every disk of the system test
set -euo pipefail
dir=${1:?output dir}
mkdir -p "$dir"
mib=$((1024 * 1024))

mkfs_into() {  # mkfs_into IMAGE START_SECTOR SECTORS TYPE LABEL
  local img=$1 start=$2 sectors=$3 type=$4 label=$5 part
  part=$(mktemp "$dir/part.XXXXXX")
  truncate -s $((sectors * 512)) "$part"
  case $type in
    vfat) mkfs.vfat -n "$label" "$part" >/dev/null ;;
    ext4) mkfs.ext4 -q -F -L "$label" "$part" ;;
  esac
  dd if="$part" of="$img" bs=512 seek="$start" conv=notrunc,sparse status=none
  rm -f "$part"
}

blank() { rm -f "$1"; truncate -s "$2" "$1"; }

# MBR: a labelled vfat and a labelled ext4 partition.
img=$dir/mbr.img; blank "$img" $((64 * mib))
printf 'label: dos\nstart=2048, size=49152, type=c\nstart=51200, size=79872, type=83\n' | sfdisk -q "$img"
mkfs_into "$img" 2048 49152 vfat PHOTOS
mkfs_into "$img" 51200 79872 ext4 backup

# A whole-disk vfat without a partition table, as many sticks come.
img=$dir/whole.img; blank "$img" $((48 * mib))
mkfs_into "$img" 0 $((48 * 2048)) vfat STICK

# GPT: an ext4 partition and a partition with nothing on it.
img=$dir/gpt.img; blank "$img" $((40 * mib))
printf 'label: gpt\nstart=2048, size=40960, name=data\nstart=43008, size=32768, name=raw\n' | sfdisk -q "$img"
mkfs_into "$img" 2048 40960 ext4 gptdata

# Behind the hub: a primary vfat, an extended container and a logical ext4.
# It is the one large disk (sparse), so sizes in GB are seen too.
img=$dir/hub.img; blank "$img" $((2048 * mib))
printf 'label: dos\nstart=2048, size=65536, type=b\nstart=67584, size=98304, type=5\nstart=69632, size=65536, type=83\n' | sfdisk -q "$img"
mkfs_into "$img" 2048 65536 vfat HUBVOL
mkfs_into "$img" 69632 65536 ext4 logical

# A disk of one partition at sector 2048:
#   one_partition_disk IMAGE MIB TABLE ENTRY SECTORS TYPE LABEL
one_partition_disk() {
  blank "$1" $(($2 * mib))
  printf 'label: %s\nstart=2048, size=%s, %s\n' "$3" "$5" "$4" | sfdisk -q "$1"
  mkfs_into "$1" 2048 "$5" "$6" "$7"
}

# The two disks of the enclosure.
one_partition_disk "$dir/duala.img" 32 dos type=c 63488 vfat DUALA
one_partition_disk "$dir/dualb.img" 24 dos type=83 47104 ext4 dualb

# The two UAS drives: a vfat on MBR and an ext4 on GPT.
one_partition_disk "$dir/uas1.img" 32 dos type=c 63488 vfat UASONE
one_partition_disk "$dir/uas2.img" 24 gpt name=uas 40960 ext4 uastwo

# The disk the harness plugs in while quarn monitor listens.
img=$dir/hot.img; blank "$img" $((16 * mib))
mkfs_into "$img" 0 $((16 * 2048)) vfat HOT

# A disk with nothing on it: never mounted, so never published.
blank "$dir/empty.img" $((16 * mib))
