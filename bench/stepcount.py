"""gdb script for bench/instructions.sh: runs the program given to gdb one
instruction at a time from its first and prints how many it executed, as
"instructions N"."""
import gdb

gdb.execute("set pagination off")
gdb.execute("starti")
count = 0
try:
    while gdb.selected_inferior().pid:
        gdb.execute("stepi", to_string=True)
        count += 1
except gdb.error:
    pass  # the process has ended
print(f"instructions {count}")
