# Radicale for the sync benchmarks: the stock server without the work it
# repeats over the whole collection on every write, so that uploading
# 10,000 items measures the clients rather than that. Radicale 3.1 reads
# every item on each new one (the UID check) and walks the collection's
# cache and history folders after each write; either makes 10,000 single
# uploads take over an hour. Every item uploaded here has a UID of its own,
# so the check never finds anything. Writes are not forced to the disk:
# the server's disk is not what is measured, and both clients share it.
import runpy

import radicale.config
import radicale.storage
from radicale.storage.multifilesystem import Collection

radicale.config.DEFAULT_CONFIG_SCHEMA["storage"]["_filesystem_fsync"]["value"] = "False"
radicale.storage.BaseCollection.has_uid = lambda self, uid: False
Collection._clean_history = lambda self: None
Collection._clean_item_cache = lambda self: None

runpy.run_module("radicale", run_name="__main__", alter_sys=True)
