"""Generates DIR listings in Russian, in code page 866 with CR LF lines, as a
Russian MS-DOS writes them: folder lines carry the marker <ПАПКА>."""
import random

from tools.dos_batch import dos_lines

NAMES = ["ДОКУМЕНТ", "ОТЧЕТ", "ПИСЬМО", "СМЕТА", "ПРИКАЗ", "ЖУРНАЛ", "СЧЕТ",
         "ЧЕРТЕЖ", "ЭСКИЗ", "ЮБИЛЕЙ", "ЯНВАРЬ", "ЩИТ", "ЦЕХ", "ХРОНИКА", "ЁЛКА"]
EXTENSIONS = ["ТХТ", "ДОК", "БАК", "СПР", "TXT", "DOC", "EXE", ""]


def lines(count, seed=866):
    rng = random.Random(seed)
    yield " Том в устройстве C имеет метку ДИСК"
    yield " Каталог C:\\РАБОТА"
    yield ""
    for i in range(count):
        name = rng.choice(NAMES)[:8 - len(str(i % 100))] + str(i % 100)
        if rng.random() < 0.25:
            yield f"{name:<8} {'':<3}   <ПАПКА>  {1 + i % 28:02d}.{1 + i % 12:02d}.95  {i % 24:2d}:{i % 60:02d}"
        else:
            ext = rng.choice(EXTENSIONS)
            yield f"{name:<8} {ext:<3} {rng.randrange(1, 9999999):>9,} {1 + i % 28:02d}.{1 + i % 12:02d}.95  {i % 24:2d}:{i % 60:02d}"
    yield f"        {count} файл(ов)  12 345 678 байт"
    yield "                   9 876 543 байт свободно"


def listing_bytes(line_count, seed=866):
    return dos_lines(lines(line_count, seed))


def listing_of_size(size, seed=866):
    """A listing of about size bytes: one listing repeated as needed."""
    block = listing_bytes(4000, seed)
    repeats, rest = divmod(size, len(block))
    return block * repeats + block[:rest]
